-- Buttons: a push button that counts its clicks, a check box, three radio
-- buttons in a group, a slider that drives a loading bar, and a back button.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height

  local scene = ge.Scene:create()
  local root = geui.Layout:create()
  root:setContentSize({width = W, height = H})
  root:setBackGroundColorType(1)
  root:setBackGroundColor({r = 24, g = 30, b = 36})
  scene:addChild(root)

  local function label(text, x, y)
    local l = ge.Label:createWithSystemFont(text, "DejaVu Sans", 20)
    l:setTextColor({r = 240, g = 240, b = 240, a = 255})
    l:setPosition(x, y)
    root:addChild(l)
    return l
  end
  local status = label("press something", W / 2, H - 30)

  local clicks = 0
  local push = geui.Button:create("res/button.png", "res/button_pressed.png")
  push:setTitleText("Press me")
  push:setTitleFontSize(20)
  push:setPosition(W * 0.25, H * 0.75)
  push:addClickEventListener(function()
    clicks = clicks + 1
    status:setString("clicked " .. clicks .. " times")
  end)
  root:addChild(push)

  -- A sliced, smaller check box built from the button image and the coin.
  local check = geui.CheckBox:create("res/button_pressed.png", "res/coin.png")
  check:ignoreContentAdaptWithSize(false)
  check:setContentSize({width = 40, height = 40})
  check:setPosition(W * 0.6, H * 0.75)
  check:addEventListener(function(_, kind)
    status:setString(kind == 0 and "checked" or "unchecked")
  end)
  root:addChild(check)
  label("check", W * 0.6 + 60, H * 0.75)

  local group = geui.RadioButtonGroup:create()
  root:addChild(group)
  for i = 1, 3 do
    local radio = geui.RadioButton:create("res/button_pressed.png", "res/coin.png")
    radio:ignoreContentAdaptWithSize(false)
    radio:setContentSize({width = 32, height = 32})
    radio:setPosition(W * 0.2 + i * 60, H * 0.5)
    root:addChild(radio)
    group:addRadioButton(radio)
  end
  group:addEventListener(function(_, index)
    status:setString("option " .. (index + 1))
  end)

  local bar = geui.LoadingBar:create("res/button.png", 30)
  bar:setScale9Enabled(true)
  bar:setContentSize({width = W * 0.5, height = 16})
  bar:setPosition(W / 2, H * 0.2)
  root:addChild(bar)

  local slider = geui.Slider:create("res/button_pressed.png", "res/coin.png")
  slider:loadProgressBarTexture("res/button.png")
  slider:setScale9Enabled(true)
  slider:setContentSize({width = W * 0.5, height = 12})
  slider:setPosition(W / 2, H * 0.32)
  slider:setPercent(30)
  slider:addEventListener(function(_, kind)
    if kind == 0 then
      bar:setPercent(slider:getPercent())
      status:setString("slider " .. slider:getPercent())
    end
  end)
  root:addChild(slider)

  local leave = geui.Button:create("res/button.png", "res/button_pressed.png")
  leave:setTitleText("Back")
  leave:setTitleFontSize(20)
  leave:setScale(0.6)
  leave:setPosition(W - 70, 30)
  leave:addClickEventListener(function() back() end)
  root:addChild(leave)

  return scene
end
