-- Each request's time, for wrk scripts run with one connection per thread. wrk's own latency
-- figures do not agree with its request rate on this machine (see bench/rest/run), so the
-- scripts time their requests themselves: request_started() in request(), request_done() in
-- response(), and timing_line(threads) in done().
local ffi = require("ffi")
ffi.cdef [[
  typedef struct { long tv_sec; long tv_nsec; } bench_timespec;
  int clock_gettime(int clock, bench_timespec *at);
]]
local at = ffi.new("bench_timespec")
local monotonic = 1
local function now_us()
  ffi.C.clock_gettime(monotonic, at)
  return tonumber(at.tv_sec) * 1e6 + tonumber(at.tv_nsec) / 1e3
end

times = {}  -- global, so done() can read each thread's
local started = 0

function request_started() started = now_us() end

function request_done() times[#times + 1] = now_us() - started end

function timing_line(threads)
  local all = {}
  for _, thread in ipairs(threads) do
    for _, t in ipairs(thread:get("times")) do all[#all + 1] = t end
  end
  table.sort(all)
  local function at_share(q) return #all == 0 and 0 or all[math.floor(#all * q) + 1] / 1000 end
  return string.format("times p50=%.2f p99=%.2f", at_share(0.5), at_share(0.99))
end
