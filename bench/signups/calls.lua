-- wrk: sign-up claims or conference bookings through REST, one client per thread (run with as
-- many threads as connections). Each client is a family member of its own, with its own token,
-- item, two times and child, read from the file BENCH_IDS names (a line per client: token, item,
-- first time, second time, child). BENCH_CALL picks what is called:
--   claim-spread     each client sets its own claim on its own item, 1 then 2, over and over;
--   claim-contended  every client does so on the one item BENCH_TARGET, which needs fewer;
--   book-spread      each client moves its child's booking between its own two times;
--   book-contended   every client books the one time BENCH_TARGET for its child.
-- Answers are counted per client: successes, refusals with the procedure's own message, and
-- anything else; done() prints them, with how many clients ever succeeded.
dofile(os.getenv("BENCH_TIMING"))
local mode = os.getenv("BENCH_CALL")
local target = os.getenv("BENCH_TARGET")
local refusals = {
  claim = "All filled. Thank you!",
  book = "That time was just taken. Pick another time.",
}

local lines = {}
for line in io.lines(os.getenv("BENCH_IDS")) do table.insert(lines, line) end
local threads = {}

function setup(thread)
  local n = #threads + 1
  local token, item, first, second, child = lines[n]:match("(%S+) (%S+) (%S+) (%S+) (%S+)")
  thread:set("token", token)
  thread:set("item", item)
  thread:set("first", first)
  thread:set("second", second)
  thread:set("child", child)
  table.insert(threads, thread)
end

local flip = false
ok, refused, other, sample = 0, 0, 0, ""

function init(args)
  kind = mode:match("^(%a+)-")
  path = kind == "claim" and "/rest/v1/rpc/claim_signup_item" or "/rest/v1/rpc/book_meeting_slot"
  headers = {
    ["Content-Type"] = "application/json",
    ["apikey"] = os.getenv("VELMORA_BENCH_KEY"),
    ["Authorization"] = "Bearer " .. token,
  }
end

function request()
  request_started()
  flip = not flip
  local body
  if mode == "claim-spread" or mode == "claim-contended" then
    body = string.format('{"p_item":"%s","p_quantity":%d}', mode == "claim-spread" and item or target, flip and 1 or 2)
  elseif mode == "book-spread" then
    body = string.format('{"p_slot":"%s","p_student":"%s"}', flip and first or second, child)
  else
    body = string.format('{"p_slot":"%s","p_student":"%s"}', target, child)
  end
  return wrk.format("POST", path, headers, body)
end

function response(status, headers, body)
  request_done()
  if status < 300 then
    ok = ok + 1
  elseif status < 500 and body:find(refusals[kind], 1, true) then
    refused = refused + 1
  else
    other = other + 1
    if sample == "" then sample = status .. " " .. body:sub(1, 200) end
  end
end

function done(summary, latency, requests)
  local total = { ok = 0, refused = 0, other = 0, winners = 0, sample = "" }
  for _, thread in ipairs(threads) do
    local ok = thread:get("ok")
    total.ok = total.ok + ok
    total.refused = total.refused + thread:get("refused")
    total.other = total.other + thread:get("other")
    if ok > 0 then total.winners = total.winners + 1 end
    if total.sample == "" then total.sample = thread:get("sample") end
  end
  io.write(string.format("answers ok=%d refused=%d other=%d winners=%d sample=%s\n",
    total.ok, total.refused, total.other, total.winners, total.sample))
  io.write(timing_line(threads) .. "\n")
end
