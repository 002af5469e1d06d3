-- A panel laid out by a builder document (res/builder/panel.gebi): it slides
-- in, then its square spins on a loop. The document leaves its outlets and
-- callbacks to the script: the button's callback and the keyframe callback at
-- the end of the slide are bound here.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local scene = ge.Scene:create()
  local proxy = ge.BuilderProxy:create()
  scene:addChild(proxy)

  local status = ge.Label:createWithSystemFont("", "DejaVu Sans", 20)
  status:setPosition(size.width / 2, 70)

  local reader = proxy:createBuilderReader()
  local root = proxy:readBuilderFromFile("res/builder/panel.gebi", reader)
  if root then
    proxy:addChild(root)
    local player = root:getUserObject()

    -- Outlets by name.
    local outlets = {}
    local names, nodes = player:getDocumentOutletNames(), player:getDocumentOutletNodes()
    for i, name in ipairs(names) do
      outlets[name] = nodes[i]
    end

    local taps = 0
    local callbacks = reader:getOwnerCallbackNames()
    local targets = reader:getOwnerCallbackNodes()
    local events = reader:getOwnerCallbackControlEvents()
    for i, name in ipairs(callbacks) do
      if name == "onTap" then
        proxy:setCallback(targets[i], function()
          taps = taps + 1
          status:setString("taps: " .. taps)
          if outlets.square then
            outlets.square:setScale(1 + 0.1 * (taps % 5))
          end
        end, events[i])
      end
    end

    player:setCallFuncForLuaCallbackNamed(ge.CallFunc:create(function()
      status:setString("the panel is in; tap the button")
    end), "1:onIntroDone")
    player:runAnimationsForSequenceNamed("intro")
  else
    status:setString("the builder document did not load")
  end
  scene:addChild(status)

  local backItem = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  backItem:registerScriptTapHandler(back)
  local menu = ge.Menu:create(backItem)
  menu:setPosition(60, 30)
  scene:addChild(menu)
  return scene
end
