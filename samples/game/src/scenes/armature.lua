-- An armature of our own export: a ship turning with a moon in orbit and a
-- star circling the moon. Its frame events count the laps; a tap plays a
-- hop once, then the orbit again (a movement list).
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local scene = ge.Scene:create()
  local sky = ge.LayerColor:create({r = 14, g = 18, b = 40, a = 255})
  scene:addChild(sky)

  local status = ge.Label:createWithSystemFont("tap to hop", "DejaVu Sans", 22)
  status:setPosition(size.width / 2, size.height - 40)
  sky:addChild(status)

  -- The skins' sprite frames, named as the export's displays name them.
  local frames = ge.SpriteFrameCache:getInstance()
  for _, name in ipairs({"ship", "coin", "star"}) do
    local sprite = ge.Sprite:create("res/" .. name .. ".png")
    if sprite then
      frames:addSpriteFrame(sprite:getSpriteFrame(), name .. ".png")
    end
  end

  local manager = ges.ArmatureDataManager:getInstance()
  manager:addArmatureFileInfo("res/orbit.ExportJson")
  local orbit = ges.Armature:create("orbit")
  if orbit then
    orbit:setPosition(size.width / 2, size.height / 2)
    sky:addChild(orbit)
    local animation = orbit:getAnimation()
    local laps = 0
    animation:setFrameEventCallFunc(function(_, name)
      if name == "lap" then
        laps = laps + 1
        status:setString("lap " .. laps)
      else
        status:setString(name)
      end
    end)
    animation:setMovementEventCallFunc(function(_, kind, id)
      if kind == 1 and id == "hop" then
        status:setString("landed")
      end
    end)
    animation:play("spin")

    local touches = ge.EventListenerTouchOneByOne:create()
    touches:registerScriptHandler(function()
      animation:playWithNames({"hop", "spin"}, 6, false)
      return true
    end, 40) -- touch began
    director:getEventDispatcher():addEventListenerWithSceneGraphPriority(touches, sky)
  else
    status:setString("the armature's export did not load")
  end

  local backItem = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  backItem:registerScriptTapHandler(back)
  local menu = ge.Menu:create(backItem)
  menu:setPosition(60, 30)
  sky:addChild(menu)
  return scene
end
