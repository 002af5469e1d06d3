-- A studio scene file read with ges.SceneReader: its game objects carry
-- sprites and attribute files, and its trigger ("collect" raises event 1,
-- whose action shows a text) is handed to this script as JSON text and
-- implemented here. The "back" text returns to the start screen.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height

  local scene = ge.Scene:create()
  local floor = ge.LayerColor:create({r = 20, g = 36, b = 44, a = 255})
  scene:addChild(floor)

  local status = ge.Label:createWithSystemFont("tap collect", "DejaVu Sans", 22)
  status:setPosition(W / 2, H - 40)
  floor:addChild(status)

  -- The scene's triggers arrive while the file is read; each one here shows
  -- its action's text when its event is dispatched.
  local triggers = {}
  local previous = __onParseConfig
  __onParseConfig = function(kind, text)
    for trigger in text:gmatch('{"id":%d+.-"events":%[.-%]}') do
      triggers[#triggers + 1] = {
        event = trigger:match('"events":%[{"id":(%d+)}'),
        text = trigger:match('"key":"text","value":"(.-)"'),
      }
    end
  end
  local reader = ges.SceneReader:getInstance()
  local arena = reader:createNodeWithSceneFile("res/studio/arena.json")
  __onParseConfig = previous
  if not arena then
    status:setString("the scene file did not load")
  else
    arena:setPosition(W / 2, H / 2)
    floor:addChild(arena)
    for _, tag in ipairs({2, 3}) do
      local object = reader:getNodeByTag(tag)
      local stats = object and object:getComponent("stats")
      if stats then
        local label = ge.Label:createWithSystemFont(
          stats:getString("label") .. "  hp " .. stats:getInt("hp"), "DejaVu Sans", 18)
        label:setPosition(W / 2 + object:getPositionX(), H / 2 - 60)
        floor:addChild(label)
      end
    end
    for _, trigger in ipairs(triggers) do
      local listener = ge.EventListenerCustom:create(trigger.event, function()
        status:setString(trigger.text or "")
      end)
      director:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, floor)
    end
  end

  local function textButton(text, x, y, onClick)
    local button = geui.Text:create(text, "DejaVu Sans", 24)
    button:setTouchEnabled(true)
    button:setTouchScaleChangeEnabled(true)
    button:setPosition(x, y)
    button:addClickEventListener(onClick)
    floor:addChild(button)
  end
  textButton("collect", W / 2, 60, function() director:getEventDispatcher():dispatchCustomEvent("1") end)
  textButton("back", W - 60, 30, function() back() end)
  return scene
end
