-- A skeleton dancing on a loop, counting the beats its animation keys;
-- tapping makes it wave with one arm on a second track, layered over the dance.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local scene = ge.Scene:create()
  local floor = ge.LayerColor:create({r = 34, g = 26, b = 48, a = 255})
  scene:addChild(floor)

  local status = ge.Label:createWithSystemFont("tap to wave", "DejaVu Sans", 22)
  status:setPosition(size.width / 2, size.height - 40)
  floor:addChild(status)

  local dancer = sk.SkeletonAnimation:create("res/dancer.json", "res/dancer.atlas")
  if dancer then
    dancer:setPosition(size.width / 2, size.height / 2 - 120)
    dancer:setAnimation(0, "dance", true)
    floor:addChild(dancer)

    local beats = 0
    dancer:registerSkeletonEventHandler(function(event)
      beats = beats + 1
      status:setString(event.eventData.name .. " " .. beats)
    end, 3)
    dancer:registerSkeletonEventHandler(function(event)
      if event.trackIndex == 1 then
        dancer:clearTrack(1)
      end
    end, 2)

    local touches = ge.EventListenerTouchOneByOne:create()
    touches:registerScriptHandler(function()
      dancer:setAnimation(1, "wave", false)
      return true
    end, 40) -- touch began
    director:getEventDispatcher():addEventListenerWithSceneGraphPriority(touches, floor)
  else
    status:setString("the dancer's files did not load")
  end

  local backItem = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  backItem:registerScriptTapHandler(back)
  local menu = ge.Menu:create(backItem)
  menu:setPosition(60, 30)
  floor:addChild(menu)
  return scene
end
