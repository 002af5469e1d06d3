-- The game's rich text: coloured runs wrapped in a box, an underlined run
-- that counts its taps, a line break and a custom node.
return function(back)
  local size = ge.Director:getInstance():getWinSize()
  local scene = ge.Scene:create()
  local white = {r = 255, g = 255, b = 255}
  local gold = {r = 255, g = 200, b = 60}

  local rich = RichTextEx:create()
  rich:ignoreContentAdaptWithSize(false)
  rich:setContentSize({width = size.width * 0.6, height = 160})
  rich:setPosition(size.width / 2, size.height / 2 + 40)
  rich:setVerticalSpace(4)

  local taps = 0
  local counter = ge.Label:createWithSystemFont("taps: 0", "DejaVu Sans", 18)
  counter:setPosition(size.width / 2, size.height / 2 - 80)
  scene:addChild(counter)

  rich:pushBackElement(RichElementTextEx:create(1, white, 255,
    "Rich text wraps at the width of its box and cuts long runs between characters. ", "DejaVu Sans", 20))
  rich:pushBackElement(RichElementTextEx:create(2, gold, 255, "Tap this underlined run", "DejaVu Sans", 20, true,
    function()
      taps = taps + 1
      counter:setString("taps: " .. taps)
    end))
  rich:pushBackElement(RichElementNewLineEx:create(3, white, 255))
  local dot = ge.LayerColor:create({r = 90, g = 160, b = 255, a = 255}, 24, 24)
  rich:pushBackElement(RichElementCustomNodeEx:create(4, white, 255, dot))
  rich:pushBackElement(RichElementTextEx:create(5, {r = 160, g = 255, b = 160}, 255, " a node sits in the line",
    "DejaVu Sans", 20))
  scene:addChild(rich)

  local item = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  item:registerScriptTapHandler(back)
  local menu = ge.Menu:create(item)
  menu:setPosition(60, 40)
  scene:addChild(menu)
  return scene
end
