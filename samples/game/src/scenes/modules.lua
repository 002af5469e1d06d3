-- The game's own modules on one screen: a message read by the xml module
-- (escaped text, attributes), a medal jittered by the shake action, and what
-- the platform bridge says about the device.
return function(back)
  local director = ge.Director:getInstance()
  local size = director:getWinSize()
  local W, H = size.width, size.height

  local scene = ge.Scene:create()
  local layer = ge.LayerColor:create({r = 20, g = 30, b = 36, a = 255})
  scene:addChild(layer)

  local function label(text, y, points)
    local l = ge.Label:createWithSystemFont(text, "DejaVu Sans", points or 22)
    l:setPosition(W / 2, y)
    layer:addChild(l)
    return l
  end

  label("Game modules", H - 50, 40)

  local doc = xml.eval('<msg from="xml &amp; tables">Welcome, courier &lt;3<b/>shaken, not stirred</msg>')
  label(doc[1] .. " (" .. doc.from .. ")", H - 120)
  label(xml.encode("escaped: <a & b>"), H - 160)

  local medal = ge.Sprite:create("res/star.png")
  medal:setScale(8)
  medal:setPosition(W / 2, H / 2 - 10)
  layer:addChild(medal)
  medal:runAction(ge.RepeatForever:create(Shake:create(0.5, 6, 3)))
  label(doc[3], H / 2 - 70)

  local ok, model = LuaObjcBridge.callStaticMethod("SDKManagerT", "getCurrentDeviceModel", nil)
  local _, network = LuaObjcBridge.callStaticMethod("SDKManagerT", "getNetworkStatus", nil)
  label("device " .. tostring(ok and model) .. ", network " .. tostring(network), 90, 18)

  local backItem = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 24))
  backItem:registerScriptTapHandler(back)
  local menu = ge.Menu:create(backItem)
  menu:setPosition(70, 40)
  layer:addChild(menu)
  release_print("modules screen: " .. doc[0] .. " " .. #doc .. " children")
  return scene
end
