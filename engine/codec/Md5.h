#pragma once
// MD5 digests for checksums the servers ask for (request signatures, cache names). MD5 is not a
// protection against anyone: never use it to keep a secret.
#include <string>
#include <string_view>

namespace engine::codec {

// The digest of `bytes` as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

}  // namespace engine::codec
