-- A screen laid out in the studio editor: the binary layout is made from its
-- project file at build time; the script finds its nodes by name and tag,
-- plays its timeline and counts what the loader built.
return function(back)
  local director = ge.Director:getInstance()
  local scene = ge.Scene:create()
  local backdrop = ge.LayerColor:create({r = 20, g = 30, b = 52, a = 255})
  scene:addChild(backdrop)

  local built = 0
  local hud = ge.StudioLoader:createNode("res/studio/hud.csb", function() built = built + 1 end)
  local status = ge.Label:createWithSystemFont("", "DejaVu Sans", 22)
  if hud then
    backdrop:addChild(hud)
    local timeline = ge.StudioLoader:createTimeline("res/studio/hud.csb")
    if timeline then
      hud:runAction(timeline)
      timeline:gotoFrameAndPlay(0, true)
    end
    local title = hud:getChildByName("title")
    title:addChild(status)
    local badge = hud:getChildByTag(6)
    status:setString(string.format("studio layout: %d nodes, badge holds %d", built, badge:getChildrenCount()))
  else
    status:setString("the studio layout did not load")
    status:setPosition(director:getWinSize().width / 2, director:getWinSize().height / 2)
    backdrop:addChild(status)
  end

  local backItem = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  backItem:registerScriptTapHandler(back)
  local menu = ge.Menu:create(backItem)
  menu:setPosition(60, 30)
  backdrop:addChild(menu)
  return scene
end
