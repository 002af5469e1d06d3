-- Controls: the extension control family. A stepper, a slider, a knob and a
-- colour picker each report their value; the picked colour tints the ship.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height
  local VALUE_CHANGED = 256

  local scene = ge.Scene:create()
  local backdrop = ge.LayerColor:create({r = 24, g = 30, b = 36, a = 255})
  scene:addChild(backdrop)

  local function label(text, x, y)
    local l = ge.Label:createWithSystemFont(text, "DejaVu Sans", 20)
    l:setTextColor({r = 240, g = 240, b = 240, a = 255})
    l:setPosition(x, y)
    scene:addChild(l)
    return l
  end
  local status = label("turn, step or pick", W / 2, H - 30)

  local function sprite(file, width, height)
    local s = ge.Sprite:create(file)
    if width then
      s:setScaleX(width / s:getContentSize().width)
      s:setScaleY(height / s:getContentSize().height)
    end
    return s
  end

  -- Stepper: two button halves, 0 to 10.
  local stepper = ge.ControlStepper:create(ge.Sprite:create("res/button.png"), ge.Sprite:create("res/button_pressed.png"))
  stepper:setMaximumValue(10)
  stepper:setPosition(W * 0.25, H * 0.72)
  stepper:registerControlEventHandler(function(sender)
    status:setString("stepper " .. sender:getValue())
  end, VALUE_CHANGED)
  scene:addChild(stepper)

  -- Slider: the button image as the track, the coin as the thumb.
  local slider = ge.ControlSlider:create(ge.Sprite:create("res/button_pressed.png"), ge.Sprite:create("res/button.png"),
    ge.Sprite:create("res/coin.png"))
  slider:setMaximumValue(100)
  slider:setPosition(W * 0.25, H * 0.45)
  slider:registerControlEventHandler(function(sender)
    status:setString(string.format("slider %.0f", sender:getValue()))
  end, VALUE_CHANGED)
  scene:addChild(slider)

  -- Knob: the coin as track and progress, a star as the thumb.
  local knob = ge.ControlPotentiometer:create("res/coin.png", "res/coin.png", "res/star.png")
  knob:setScale(2.5)
  knob:setPosition(W * 0.25, H * 0.2)
  knob:registerControlEventHandler(function(sender)
    status:setString(string.format("knob %.2f", sender:getValue()))
  end, VALUE_CHANGED)
  scene:addChild(knob)

  -- Colour picker: tints the ship with what it picks.
  local ship = ge.Sprite:create("res/ship.png")
  ship:setScale(2)
  ship:setPosition(W * 0.88, H * 0.45)
  scene:addChild(ship)
  local picker = ge.ControlColourPicker:create()
  picker:setPosition(W * 0.62, H * 0.45)
  picker:registerControlEventHandler(function(sender)
    local c = sender:getColor()
    ship:setColor(c)
    status:setString(string.format("colour %d %d %d", c.r, c.g, c.b))
  end, VALUE_CHANGED)
  picker:setColor({r = 60, g = 170, b = 255})
  ship:setColor({r = 60, g = 170, b = 255})
  scene:addChild(picker)

  local leave = geui.Button:create("res/button.png", "res/button_pressed.png")
  leave:setTitleText("Back")
  leave:setTitleFontSize(20)
  leave:setScale(0.6)
  leave:setPosition(W - 70, 30)
  leave:addClickEventListener(function() back() end)
  scene:addChild(leave)

  return scene
end
