-- Text: a title, a wrapped rich text built from markup, and a name field of
-- at most 12 characters that reports what the player types. The "back" text
-- returns to the start screen.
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

  local title = geui.Text:create("Text widgets", "DejaVu Sans", 28)
  title:setTextColor({r = 250, g = 220, b = 120, a = 255})
  title:enableShadow()
  title:setPosition(W / 2, H - 30)
  root:addChild(title)

  local rich = geui.RichText:createWithXML(
    "<font color=\"#ffffff\">Rich text wraps at its width: <b>bold</b>, <i>italic</i>, <u>underlined</u>, "
      .. "<del>struck</del>, <font color=\"#ff8080\">coloured</font>, <small>small</small> and <big>big</big> "
      .. "runs,<br/><outline color=\"#2040ff\" size=\"2\">outlined</outline> text and "
      .. "<a href=\"https://example.com\">a link</a>.</font>",
    {KEY_FONT_FACE = "DejaVu Sans", KEY_FONT_SIZE = 20})
  rich:ignoreContentAdaptWithSize(false)
  rich:setContentSize({width = W * 0.8, height = H * 0.4})
  rich:setPosition(W / 2, H * 0.6)
  rich:setVerticalSpace(4)
  root:addChild(rich)

  local status = geui.Text:create("type a name", "DejaVu Sans", 20)
  status:setPosition(W / 2, H * 0.2)
  root:addChild(status)

  local field = geui.TextField:create("your name here", "DejaVu Sans", 24)
  field:setMaxLengthEnabled(true)
  field:setMaxLength(12)
  field:setPosition(W / 2, H * 0.3)
  field:addEventListener(function(_, kind)
    if kind == 2 or kind == 3 then
      status:setString("name: " .. field:getString())
    elseif kind == 1 then
      status:setString("done: " .. field:getString())
    end
  end)
  root:addChild(field)

  local leave = geui.Text:create("back", "DejaVu Sans", 24)
  leave:setTouchEnabled(true)
  leave:setTouchScaleChangeEnabled(true)
  leave:setPosition(W - 60, 30)
  leave:addClickEventListener(function() back() end)
  root:addChild(leave)

  return scene
end
