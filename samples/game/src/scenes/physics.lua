-- The physics screen: a pyramid of boxes falls onto the floor of a 2D
-- physics scene. A touch pushes the ball towards it, or, on a box, knocks
-- that box upwards.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height

  local scene = ge.Scene:createWithPhysics()
  local world = scene:getPhysicsWorld()
  world:setGravity({x = 0, y = -600})
  scene:addChild(ge.LayerColor:create({r = 20, g = 24, b = 36, a = 255}))

  -- Walls and floor: one edge box around the screen.
  local walls = ge.Node:create()
  walls:setPosition(W / 2, H / 2)
  walls:setPhysicsBody(ge.PhysicsBody:createEdgeBox({width = W, height = H - 60}, {density = 1, restitution = 0, friction = 0.8}, 3))
  scene:addChild(walls)

  local function box(x, y, side, color)
    local node = ge.Node:create()
    local look = ge.DrawNode:create()
    look:drawSolidRect({x = -side / 2, y = -side / 2}, {x = side / 2, y = side / 2}, color)
    node:addChild(look)
    node:setPosition(x, y)
    node:setPhysicsBody(ge.PhysicsBody:createBox({width = side, height = side}, {density = 1, restitution = 0.05, friction = 0.8}))
    scene:addChild(node)
    return node
  end

  -- A pyramid of 6 rows, dropped a little above the floor.
  local side = 36
  for row = 0, 5 do
    local count = 6 - row
    for i = 0, count - 1 do
      local x = W / 2 + (i - (count - 1) / 2) * (side + 2)
      local shade = 0.45 + row * 0.08
      box(x, 80 + side * (row + 0.5) + row * 6, side, {r = shade, g = 0.6, b = 0.9 - row * 0.08, a = 1})
    end
  end

  -- The player's ball.
  local ball = ge.Node:create()
  local ballLook = ge.DrawNode:create()
  ballLook:drawSolidCircle({x = 0, y = 0}, 22, 0, 24, {r = 1, g = 0.75, b = 0.3, a = 1})
  ball:addChild(ballLook)
  ball:setPosition(W / 5, 120)
  local ballBody = ge.PhysicsBody:createCircle(22, {density = 2, restitution = 0.3, friction = 0.6})
  ball:setPhysicsBody(ballBody)
  scene:addChild(ball)

  local touches = ge.EventListenerTouchOneByOne:create()
  touches:registerScriptHandler(function(touch, event)
    local p = touch:getLocation()
    local shape = world:getShape(p)
    local hit = shape and shape:getBody()
    if hit and hit ~= ballBody then
      hit:applyImpulse({x = 0, y = 400 * hit:getMass()})
      release_print("physics: knocked a box")
    else
      local bx, by = ball:getPosition()
      local dx, dy = p.x - bx, p.y - by
      local length = math.max(1, math.sqrt(dx * dx + dy * dy))
      ballBody:applyImpulse({x = dx / length * 500 * ballBody:getMass(), y = dy / length * 500 * ballBody:getMass()})
      release_print("physics: pushed the ball")
    end
    return true
  end, 40)
  director:getEventDispatcher():addEventListenerWithSceneGraphPriority(touches, ball)

  local hint = ge.Label:createWithSystemFont("Tap to push the ball, tap a box to knock it", "DejaVu Sans", 20)
  hint:setPosition(W / 2, H - 30)
  scene:addChild(hint)

  local caption = ge.Label:createWithSystemFont("Back", "DejaVu Sans", 24)
  local item = ge.MenuItemLabel:create(caption)
  item:registerScriptTapHandler(function() back() end)
  local menu = ge.Menu:create(item)
  menu:setPosition(60, H - 30)
  scene:addChild(menu)

  return scene
end
