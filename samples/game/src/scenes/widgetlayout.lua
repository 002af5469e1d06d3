-- Widget layout: a screen read from a JSON layout file of the studio's older
-- format, with a widget class the script defines itself (a badge that draws
-- as many stars as its custom property says). Widgets are found by name and
-- tag; the slider moves the bar and "Back" returns to the start screen.
return function(back)
  local scene = ge.Scene:create()

  -- Defined once: the object factory keeps the first class of a name.
  if not StarBadgeDefined then
    StarBadgeDefined = true
    ges.CustomGUIReader:create("StarBadge",
      function()
        local badge = geui.Layout:create()
        badge:setBackGroundColorType(1)
        badge:setBackGroundColor({r = 200, g = 150, b = 40})
        return badge
      end,
      function(className, badge, json)
        local stars = tonumber(string.match(json, '"stars":(%d+)')) or 0
        release_print("widget layout: " .. className .. " with " .. stars .. " stars")
        local text = ge.Label:createWithSystemFont(string.rep("*", stars), "DejaVu Sans", 36)
        text:setPosition(60, 30)
        badge:addChild(text)
      end)
  end

  local root = ges.GUIReader:getInstance():widgetFromJsonFile("res/ui/widgetlayout.json")
  if not root then
    local text = ge.Label:createWithSystemFont("the layout did not load", "DejaVu Sans", 24)
    text:setPosition(480, 320)
    scene:addChild(text)
    return scene
  end
  scene:addChild(root)

  local card = root:getChildByTag(10)
  local status = card:getChildByName("status")
  local slider = card:getChildByTag(11)
  local bar = card:getChildByTag(12)
  slider:addEventListener(function()
    bar:setPercent(slider:getPercent())
    status:setString("level " .. slider:getPercent())
  end)
  root:getChildByName("back"):addClickEventListener(function()
    release_print("widget layout: back")
    back()
  end)
  return scene
end
