-- wrk: score submissions as the game sends them, from players of the seeded board (and a few
-- new ones), each with its own best; every answer is a committed write.
local players = tonumber(os.getenv("BENCH_PLAYERS") or "1000000")
local password = os.getenv("BENCH_PASSWORD")
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
end

function init(args)
  math.randomseed(seed * 7919)
end

function request()
  local uid = string.format("player-%07d", math.random(0, players + math.floor(players / 100)))
  local score = math.random(0, 36000)
  local body = string.format('{"uid":"%s","username":"Bench %d","score":%d,"url":"http://127.0.0.1:8080"}',
                             uid, score, score)
  local path = string.format("/api/score/updatescore?appId=1&uid=%s&username=Bench%%20%d&score=%d", uid, score, score)
  return wrk.format("POST", path, {
    ["accept"] = "application/json",
    ["accept-encoding"] = "gzip, deflate",
    ["accept-language"] = "en-US,en;q=0.8",
    ["UserName"] = "Android",
    ["Password"] = password,
  }, body)
end

function response(status, headers, body)
  if status ~= 200 then
    errors = (errors or 0) + 1
  end
end
