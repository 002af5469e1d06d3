-- A 3D model turning under a light, seen through the scene's camera.
return function(back)
  local size = ge.Director:getInstance():getWinSize()
  local scene = ge.Scene:create()

  local model = ge.Sprite3D:create("res/model3d/cube.obj")
  model:setPosition3D({x = size.width / 2, y = size.height / 2, z = 0})
  model:setScale(160)
  model:setColor({r = 90, g = 160, b = 255})
  model:setRotation3D({x = 30, y = 0, z = 0})
  model:runAction(ge.RepeatForever:create(ge.RotateBy:create(4, {x = 0, y = 360, z = 0})))
  scene:addChild(model)

  scene:addChild(ge.DirectionLight:create({x = -1, y = -1, z = -1}, {r = 255, g = 255, b = 255}))
  scene:addChild(ge.AmbientLight:create({r = 60, g = 60, b = 60}))

  local box = model:getAABB()
  local label = ge.Label:createWithSystemFont(
    string.format("cube %d wide", math.floor(box._max.x - box._min.x + 0.5)), "DejaVu Sans", 20)
  label:setPosition(size.width / 2, size.height - 40)
  scene:addChild(label)

  local item = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  item:registerScriptTapHandler(back)
  local menu = ge.Menu:create(item)
  menu:setPosition(60, 40)
  scene:addChild(menu)
  return scene
end
