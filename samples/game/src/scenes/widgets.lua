-- Widgets: a scrolling list of coloured rows (tap one to select it), rich
-- text with a link, an edit box, a check box, a slider, a page view with its
-- dots, a row of tiles laid out by a horizontal box and two buttons. The
-- "back" tile and the "Back" button return to the start screen.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height

  local scene = ge.Scene:create()
  local root = geui.Layout:create()
  root:setContentSize({width = W, height = H})
  root:setBackGroundColorType(1)
  root:setBackGroundColor({r = 20, g = 24, b = 40})
  scene:addChild(root)

  local function label(text, fontSize)
    local l = ge.Label:createWithSystemFont(text, "DejaVu Sans", fontSize or 20)
    l:setTextColor({r = 240, g = 240, b = 240, a = 255})
    return l
  end

  local status = label("tap a row", 22)
  status:setPosition(W / 2, H - 30)
  root:addChild(status)

  -- The list: 30 rows in a clipped, bouncing vertical list.
  local list = geui.ListView:create()
  list:setContentSize({width = W * 0.4, height = H * 0.7})
  list:setPosition(20, 20)
  list:setBounceEnabled(true)
  list:setItemsMargin(4)
  list:setBackGroundColorType(1)
  list:setBackGroundColor({r = 40, g = 44, b = 70})
  for i = 1, 30 do
    local row = geui.Layout:create()
    row:setContentSize({width = W * 0.4, height = 36})
    row:setBackGroundColorType(2)
    row:setBackGroundColor({r = 60 + i * 5, g = 90, b = 160}, {r = 30, g = 40, b = 90})
    row:setTouchEnabled(true)
    local text = label("row " .. i)
    text:setAnchorPoint(0, 0.5)
    text:setPosition(12, 18)
    row:addChild(text)
    list:pushBackCustomItem(row)
  end
  list:addEventListener(function(_, kind)
    if kind == 1 then
      status:setString("row " .. (list:getCurSelectedIndex() + 1) .. " selected")
    end
  end)
  root:addChild(list)

  -- Pages with their dots.
  local pages = geui.PageView:create()
  pages:setContentSize({width = W * 0.45, height = H * 0.3})
  pages:setPosition(W * 0.5, H * 0.3)
  local colours = {{r = 170, g = 70, b = 70}, {r = 70, g = 150, b = 90}, {r = 80, g = 90, b = 180}}
  for i, colour in ipairs(colours) do
    local page = geui.Layout:create()
    page:setBackGroundColorType(1)
    page:setBackGroundColor(colour)
    local text = label("page " .. i, 28)
    text:setPosition(W * 0.225, H * 0.15)
    page:addChild(text)
    pages:addPage(page)
  end
  pages:setIndicatorEnabled(true)
  pages:addEventListener(function()
    status:setString("page " .. (pages:getCurrentPageIndex() + 1))
  end)
  root:addChild(pages)

  -- Rich text from markup; its link goes to this screen, not to a browser.
  local rich = geui.RichText:createWithXML(
    "<font color='#ffd070'>Rich</font> text with <b>bold</b>, <i>italic</i>, " ..
    "<u>underlined</u> words and a <a href='game://mail/1'>link</a>",
    {KEY_FONT_SIZE = 20, KEY_FONT_FACE = "DejaVu Sans", KEY_ANCHOR_FONT_COLOR_STRING = "#80c0ff"},
    function(url) status:setString("link " .. url) end)
  rich:ignoreContentAdaptWithSize(false)
  rich:setContentSize({width = W * 0.45, height = 56})
  rich:setAnchorPoint({x = 0, y = 0.5})
  rich:setPosition(W * 0.5, H - 80)
  root:addChild(rich)

  -- An edit box: tap it and type; return ends editing.
  local edit = geui.EditBox:create({width = W * 0.3, height = 40}, "res/button.png")
  edit:setAnchorPoint({x = 0, y = 0.5})
  edit:setPosition(W * 0.5, H - 140)
  edit:setInputMode(6)
  edit:setReturnType(1)
  edit:setMaxLength(16)
  edit:setFont("DejaVu Sans", 20)
  edit:setPlaceHolder("your name")
  edit:registerScriptEditBoxHandler(function(event, box)
    release_print("edit box " .. event)
    if event == "changed" or event == "return" then
      status:setString("name: " .. box:getText())
    end
  end)
  root:addChild(edit)

  local check = geui.CheckBox:create("res/button_pressed.png", "res/coin.png")
  check:ignoreContentAdaptWithSize(false)
  check:setContentSize({width = 36, height = 36})
  check:setPosition(W * 0.86, H - 140)
  check:addEventListener(function(_, kind)
    status:setString(kind == 0 and "checked" or "unchecked")
  end)
  root:addChild(check)

  local slider = geui.Slider:create("res/button_pressed.png", "res/coin.png")
  slider:loadProgressBarTexture("res/button.png")
  slider:setScale9Enabled(true)
  slider:setContentSize({width = W * 0.4, height = 12})
  slider:setPosition(W * 0.72, H - 190)
  slider:setPercent(40)
  slider:addEventListener(function(_, kind)
    if kind == 0 then
      status:setString("slider " .. slider:getPercent())
    end
  end)
  root:addChild(slider)

  -- Buttons: one counts its presses, one goes back.
  local presses = 0
  local push = geui.Button:create("res/button.png", "res/button_pressed.png")
  push:setTitleText("Press me")
  push:setTitleFontSize(20)
  push:setScale(0.7)
  push:setPosition(W * 0.6, 40)
  push:addClickEventListener(function()
    presses = presses + 1
    status:setString("pressed " .. presses .. " times")
  end)
  root:addChild(push)

  local leave = geui.Button:create("res/button.png", "res/button_pressed.png")
  leave:setTitleText("Back")
  leave:setTitleFontSize(20)
  leave:setScale(0.7)
  leave:setPosition(W * 0.85, 40)
  leave:addClickEventListener(function() back() end)
  root:addChild(leave)

  -- Tiles placed by a horizontal box; the last one goes back.
  local tiles = geui.HBox:create({width = W * 0.45, height = 50})
  tiles:setPosition(W * 0.5, H * 0.15)
  for i, name in ipairs({"one", "two", "back"}) do
    local tile = geui.Layout:create()
    tile:setContentSize({width = 90, height = 40})
    tile:setBackGroundColorType(1)
    tile:setBackGroundColor(name == "back" and {r = 200, g = 120, b = 40} or {r = 90, g = 90, b = 110})
    tile:setTouchEnabled(true)
    local text = label(name)
    text:setPosition(45, 20)
    tile:addChild(text)
    local parameter = geui.LinearLayoutParameter:create()
    parameter:setMargin({left = 10, top = 5})
    tile:setLayoutParameter(parameter)
    tile:addClickEventListener(function()
      if name == "back" then
        back()
      else
        status:setString("tile " .. name)
      end
    end)
    tiles:addChild(tile)
  end
  root:addChild(tiles)

  return scene
end
