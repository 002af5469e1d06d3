-- The game map of bench_tilemap (BM_GameMapFrame) drawn with a visible-tiles
-- loop: 3 layers of 32 x 32 tiles (the ground full, the second on every
-- other cell, the third on every fourth) from a 4 x 4 tileset, SIDE tiles a
-- side (the first argument), scrolled 3 by 2 pixels a frame through a
-- 960 x 640 window. Draws 301 frames and prints "love ms_per_frame <n>",
-- the time of the last 300 over 300, then quits.
local TILE, FRAMES, W, H = 32, 300, 960, 640

local function tileset()
  local sheet = TILE * 4
  local data = love.image.newImageData(sheet, sheet)
  data:mapPixel(function(x, y)
    local r = (50 * math.floor(x / TILE) + x % TILE) / 255
    local g = (50 * math.floor(y / TILE) + y % TILE) / 255
    local a = (math.floor(x / TILE) + math.floor(y / TILE)) % 2 == 1 and 1 or 160 / 255
    return r, g, 120 / 255, a
  end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  local quads = {}
  for i = 0, 15 do
    quads[i + 1] = love.graphics.newQuad((i % 4) * TILE, math.floor(i / 4) * TILE, TILE, TILE, sheet, sheet)
  end
  return image, quads
end

-- Row-major from the top row; 0 is an empty cell.
local function layers(side)
  local all = {}
  for layer = 0, 2 do
    local cells, every = {}, 2 ^ layer
    for i = 0, side * side - 1 do
      cells[i + 1] = i % every == 0 and 1 + (i * 7 + layer * 5) % 16 or 0
    end
    all[layer + 1] = cells
  end
  return all
end

function love.load(args)
  local side = tonumber(args[1]) or 512
  local image, quads = tileset()
  local map = layers(side)
  local reach = side * TILE
  -- The view starts at the map's bottom-left corner and moves right and up.
  local x, y = 0, reach - H
  local function frame()
    love.graphics.clear(0, 0, 0, 1)
    local c0, c1 = math.floor(x / TILE), math.min(side - 1, math.floor((x + W) / TILE))
    local r0, r1 = math.floor(y / TILE), math.min(side - 1, math.floor((y + H) / TILE))
    for _, cells in ipairs(map) do
      for r = r0, r1 do
        local row = r * side
        for c = c0, c1 do
          local gid = cells[row + c + 1]
          if gid ~= 0 then
            love.graphics.draw(image, quads[gid], c * TILE - x, r * TILE - y)
          end
        end
      end
    end
    love.graphics.present()
    x, y = x + 3, y - 2
    if x > reach - W or y < 0 then
      x, y = 0, reach - H
    end
  end
  frame()
  local start = love.timer.getTime()
  for _ = 1, FRAMES do
    frame()
  end
  local ms = (love.timer.getTime() - start) * 1000 / FRAMES
  io.write(string.format("love ms_per_frame %.4f\n", ms))
  io.flush()
  love.event.quit()
end
