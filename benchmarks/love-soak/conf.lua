-- The soak game in love: a window for the drawing (offscreen under
-- SDL_VIDEODRIVER=offscreen), sound through OpenAL's null output.
function love.conf(t)
  t.window.width = 960
  t.window.height = 640
  t.window.vsync = 0
  t.modules.joystick = false
  t.modules.physics = false
end
