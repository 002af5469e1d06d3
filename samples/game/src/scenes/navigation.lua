-- An agent walking a yard on a navigation mesh. res/navigation/yard.bin is
-- made by the project's tool from the yard's walkable geometry, yard.obj
-- (samples/tools/make_navigation.sh); the same OBJ is drawn as the yard.
-- The 3D world is seen through a perspective camera of its own (flag ge.Camera.CameraFlag.USER1);
-- the labels and the menu stay with the scene's default camera, as a HUD.
local WAYPOINTS = {
  {x = 3, y = 0, z = 7}, -- round the far end of the wall
  {x = 6, y = 0.6, z = -5}, -- up onto the platform
  {x = -6, y = 0, z = -6}, -- back to the start
}

return function(back)
  local size = ge.Director:getInstance():getWinSize()
  local scene = ge.Scene:create()
  local world = ge.Camera.CameraFlag.USER1

  local camera = ge.Camera:createPerspective(50, size.width / size.height, 1, 200)
  camera:setCameraFlag(world)
  camera:setPosition3D({x = 0, y = 20, z = 18})
  camera:lookAt({x = 0, y = 0, z = 0})
  scene:addChild(camera)

  local status = ge.Label:createWithSystemFont("", "DejaVu Sans", 20)
  status:setPosition(size.width / 2, size.height - 40)
  scene:addChild(status)

  local yard = ge.Sprite3D:create("res/navigation/yard.obj")
  if yard then
    yard:setColor({r = 120, g = 140, b = 110})
    yard:setCameraMask(world)
    scene:addChild(yard)
  end

  local mesh = ge.NavMesh:create("res/navigation/yard.bin", "res/navigation/yard.gset")
  if mesh then
    scene:setNavMesh(mesh)
    mesh:setDebugDrawEnable(true)
    scene:setNavMeshDebugCamera(camera)

    local walker = ge.Node:create()
    walker:setPosition3D(WAYPOINTS[3])
    local agent = ge.NavMeshAgent:create({radius = 0.5, height = 2, maxSpeed = 6})
    walker:addComponent(agent)
    local body = ge.Sprite3D:create("res/model3d/cube.obj")
    if body then
      body:setScaleX(0.8)
      body:setScaleY(2)
      body:setScaleZ(0.8)
      body:setPositionY(1)
      body:setColor({r = 255, g = 200, b = 60})
      walker:addChild(body)
    end
    walker:setCameraMask(world)
    scene:addChild(walker)

    -- The move's callback runs every frame of the walk; near its target the
    -- agent is sent on to the next waypoint.
    local next = 1
    local function walk()
      local target = WAYPOINTS[next]
      status:setString(string.format("walking to (%g, %g)", target.x, target.z))
      agent:move(target, function(a)
        local p = a:getOwner():getPosition3D()
        if math.abs(p.x - target.x) < 0.6 and math.abs(p.z - target.z) < 0.6 then
          release_print(string.format("navigation: agent reached (%g, %g)", target.x, target.z))
          next = next % #WAYPOINTS + 1
          walk()
        end
      end)
    end
    walk()
  else
    status:setString("res/navigation/yard.bin did not load")
  end

  local item = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  item:registerScriptTapHandler(back)
  local menu = ge.Menu:create(item)
  menu:setPosition(60, 40)
  scene:addChild(menu)
  return scene
end
