-- Every request comes from another client address, forwarded by the loopback peer: the rate
-- limiter then keeps one counter per address, which is what the memory check wants to see. The
-- script argument shifts the addresses, so that consecutive runs never repeat one.
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("first", threads * 4000000)
end

function init(args)
  first = first + tonumber(args[1] or 0)
end

local n = 0
function request()
  n = n + 1
  local k = first + n
  local address = string.format("10.%d.%d.%d", math.floor(k / 65536) % 256,
                                math.floor(k / 256) % 256, k % 256)
  return wrk.format("GET", nil, { ["X-Forwarded-For"] = address })
end
