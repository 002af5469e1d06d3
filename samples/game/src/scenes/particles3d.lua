-- A fountain of 3D particles built in Lua: a point emitter, a downward force
-- and a swaying one, drawn as camera-facing quads; beside it, embers loaded
-- from a particle script (res/particles/embers.pu, material in res/materials);
-- above them, a script with the other renderers a game uses: beams, ribbon
-- trails and a model per particle (res/particles/sparks.pu).
return function(back)
  local size = ge.Director:getInstance():getWinSize()
  local scene = ge.Scene:create()

  local fountain = ge.PUParticleSystem3D:create()
  fountain:setParticleQuota(600)
  fountain:setPosition3D({x = size.width / 3, y = size.height / 4, z = 0})

  local emitter = ge.PUEmitter:create("Point")
  emitter:setProperty("emission_rate", 150)
  emitter:setProperty("angle", 15)
  emitter:setProperty("velocity", 260)
  emitter:setProperty("time_to_live", 2.5)
  emitter:setProperty("all_particle_dimensions", 10)
  emitter:setProperty("start_colour_range", {0.2, 0.5, 1, 1})
  emitter:setProperty("end_colour_range", {0.6, 0.9, 1, 1})
  fountain:addEmitter(emitter)

  local fall = ge.PUAffector:create("LinearForce")
  fall:setProperty("force_vector", {0, -180, 0})
  fountain:addAffector(fall)
  local sway = ge.PUAffector:create("SineForce")
  sway:setProperty("force_vector", {60, 0, 0})
  sway:setProperty("max_frequency", 3)
  fountain:addAffector(sway)

  fountain:setRender(ge.PUParticle3DQuadRender:create())
  scene:addChild(fountain)
  fountain:startParticleSystem()

  -- A script that fails to load gives nil: the screen keeps the fountain.
  local embers = ge.PUParticleSystem3D:create("res/particles/embers.pu")
  if embers then
    embers:setPosition3D({x = size.width * 2 / 3, y = size.height / 4, z = 0})
    scene:addChild(embers)
    embers:startParticleSystem()
  end
  local sparks = ge.PUParticleSystem3D:create("res/particles/sparks.pu")
  if sparks then
    sparks:setPosition3D({x = size.width / 2, y = size.height * 0.65, z = 0})
    scene:addChild(sparks)
    sparks:startParticleSystem()
    -- Lights for the cubes; the other renderers are unlit.
    scene:addChild(ge.DirectionLight:create({x = -1, y = -1, z = -1}, {r = 255, g = 255, b = 255}))
    scene:addChild(ge.AmbientLight:create({r = 90, g = 90, b = 90}))
  end

  local label = ge.Label:createWithSystemFont("3D particles", "DejaVu Sans", 20)
  label:setPosition(size.width / 2, size.height - 40)
  scene:addChild(label)
  local count = ge.Label:createWithSystemFont("", "DejaVu Sans", 16)
  count:setPosition(size.width / 2, size.height - 70)
  scene:addChild(count)

  -- Live particles of each technique of a loaded script, read from its pool.
  local function techniqueCounts(system, parts)
    if not system then
      return
    end
    for _, technique in ipairs(system:getChildren()) do
      if technique.getParticlePool then
        parts[#parts + 1] = string.format("%s %d", technique:getName(),
          #technique:getParticlePool():getActiveDataList())
      end
    end
  end
  -- The pools are copied out as tables: a few times a second is enough.
  local sinceCount = math.huge
  count:scheduleUpdateWithPriorityLua(function(dt)
    sinceCount = sinceCount + dt
    if sinceCount < 0.25 then
      return
    end
    sinceCount = 0
    local parts = {string.format("fountain %d", fountain:getAliveParticleCount())}
    techniqueCounts(embers, parts)
    techniqueCounts(sparks, parts)
    count:setString(table.concat(parts, "  ") .. " live")
  end, 0)

  local item = ge.MenuItemLabel:create(ge.Label:createWithSystemFont("Back", "DejaVu Sans", 22))
  item:registerScriptTapHandler(back)
  local menu = ge.Menu:create(item)
  menu:setPosition(60, 40)
  scene:addChild(menu)
  return scene
end
