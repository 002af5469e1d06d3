-- A 960 x 640 window with a depth buffer for the cube, frames not paced; no
-- sound or joysticks.
function love.conf(t)
  t.window.width = 960
  t.window.height = 640
  t.window.vsync = 0
  t.window.depth = 24
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
