// LeakSanitizer's list for the server tests. libpqxx 6.4 (Debian 12) keeps the error result of a
// connection that breaks while it waits for notifications and never frees it: about 2 KB once per
// lost connection, inside the library. Only the tests that cut connections on purpose see it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libpqxx-6.4.so\n"; }
