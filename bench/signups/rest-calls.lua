-- wrk: bench/rest's reference calls (the RPC `ct_add`, a one-row insert), POSTing BENCH_BODY,
-- timed per request like calls.lua.
dofile(os.getenv("BENCH_TIMING"))
local threads = {}
function setup(thread) table.insert(threads, thread) end

local headers = { ["Content-Type"] = "application/json", ["apikey"] = os.getenv("VELMORA_BENCH_KEY") }
local body = os.getenv("BENCH_BODY")

function request()
  request_started()
  return wrk.format("POST", nil, headers, body)
end

function response() request_done() end

function done() io.write(timing_line(threads) .. "\n") end
