-- The pyramid of bench_physics2d in love.physics: 500 boxes of side 10 in
-- rows of 32, 31, ... on a static floor segment, gravity (0, -98), stepped
-- 600 times by 1/60 s. Prints "love ms_per_step <n>" and quits.
local BOXES, STEPS, SIDE = 500, 600, 10

function love.load()
  love.physics.setMeter(1)
  local world = love.physics.newWorld(0, -98, false)
  local floor = love.physics.newBody(world, 0, 0, "static")
  love.physics.newFixture(floor, love.physics.newEdgeShape(-1000, 0, 1000, 0))
  local placed, row = 0, 0
  while placed < BOXES do
    local inRow = 32 - row
    local i = 0
    while i < inRow and placed < BOXES do
      local x = (i - inRow / 2) * SIDE * 1.05 + row * 0.5
      local y = SIDE * (row + 0.5)
      local body = love.physics.newBody(world, x, y, "dynamic")
      love.physics.newFixture(body, love.physics.newRectangleShape(SIDE, SIDE), 1)
      i, placed = i + 1, placed + 1
    end
    row = row + 1
  end
  local start = love.timer.getTime()
  for _ = 1, STEPS do
    world:update(1 / 60)
  end
  local ms = (love.timer.getTime() - start) * 1000 / STEPS
  io.write(string.format("love ms_per_step %.4f\n", ms))
  io.flush()
  love.event.quit()
end
