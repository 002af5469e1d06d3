-- Drives the bound Lua API from fuzz bytes. The functions, their argument
-- forms and what each returns come from the API reference the build writes.
-- An input is a run of fixed-size blocks; each block first picks a function
-- of the reference, then builds what the call needs: a receiver made through
-- the functions that return its class (constructors, factories, singletons,
-- the running scene and its children; for the classes those seldom make,
-- a recipe: see recipes), arguments of the declared forms or
-- hostile ones, listeners that remove, clean up or release their caller; it
-- calls the function and steps a frame or two. Every call runs under pcall:
-- a Lua error is a fine answer.
--
-- An input that starts with the line "-- lua api calls" is a call list
-- instead: the frames and callbacks of a recorded script (see parseCallList).
local driver = {}

-- Calls that end or block the process, reach outside hosts or write files
-- outside the scratch folder: never made. "Owner.*" names a whole class.
local skipped = {
    ["ge.Director.endToLua"] = "ends the director the fuzzer runs on",
    ["ge.Ref.retain"] = "the fuzzer retains and releases in pairs itself (an unpaired release is a script fault)",
    ["ge.Ref.release"] = "as retain",
    ["ge.Ref.autorelease"] = "as retain: one more release",
    ["ge.Application.openURL"] = "starts an outside program",
    ["ge.Console.listenOnTCP"] = "opens a port",
    ["ge.Console.listenOnFileDescriptor"] = "reads a descriptor it may block on",
    ["ge.Console.wait"] = "sleeps as long as it is asked",
    ["ge.FileUtils.writeToFile"] = "writes anywhere",
    ["ge.FileUtils.writeStringToFile"] = "writes anywhere",
    ["ge.FileUtils.writeValueMapToFile"] = "writes anywhere",
    ["ge.FileUtils.writeValueVectorToFile"] = "writes anywhere",
    ["ge.FileUtils.replaceFileContents"] = "writes anywhere",
    ["ge.FileUtils.createDirectory"] = "writes anywhere",
    ["ge.FileUtils.removeDirectory"] = "deletes anywhere",
    ["ge.FileUtils.removeFile"] = "deletes anywhere",
    ["ge.FileUtils.renameFile"] = "moves files anywhere",
    ["ge.FileUtils.setWritablePath"] = "points later writes outside the scratch folder",
    ["ge.Image.saveToFile"] = "writes anywhere",
    ["ge.RenderTexture.saveToFile"] = "writes anywhere",
    ["ge.WebSocket.*"] = "connects to outside hosts",
    ["ge.XMLHttpRequest.*"] = "connects to outside hosts",
    -- Made and set up, an updater reaches nothing outside: only these do.
    ["ge.AssetsManager.checkUpdate"] = "downloads from outside hosts",
    ["ge.AssetsManager.update"] = "downloads from outside hosts and unpacks anywhere",
    ["ge.AssetsManager.downloadPackage"] = "downloads from outside hosts and unpacks anywhere",
    ["ge.AssetsManager.finishInterruptedCommit"] = "moves files anywhere",
    ["ge.AssetsManagerEx.*"] = "downloads from outside hosts",
    ["geexp.WebView.*"] = "loads outside pages",
}

-- Receivers the producers seldom build, with the calls that make one. A
-- step calls a function on a class table (by its name), on the running
-- scene ("scene") or on what the step before gave ("it"); an argument that
-- names a class is an object of it, a table one of that shape (as in
-- tableShapes), "it" the step before's result.
local recipes = {
    ["ge.PhysicsWorld"] = {{"scene", "getPhysicsWorld"}},
    ["ge.TMXMapInfo"] = {{"ge.TMXMapInfo", "create", "fuzz.tmx"}},
    ["ge.TMXTiledMap"] = {{"ge.TMXTiledMap", "create", "fuzz.tmx"}},
    ["ge.TMXLayer"] = {{"ge.TMXTiledMap", "create", "fuzz.tmx"}, {"it", "getLayer", "layer"}},
    ["geexp.TMXTiledMap"] = {{"geexp.TMXTiledMap", "create", "fuzz.tmx"}},
    ["geexp.TMXLayer"] = {{"geexp.TMXTiledMap", "create", "fuzz.tmx"}, {"it", "getLayer", "layer"}},
    ["ge.GLProgram"] = {{"ge.GLProgramCache", "getInstance"}, {"it", "getGLProgram", "ShaderPositionTextureColor"}},
    ["ge.FontAtlas"] = {{"ge.FontAtlasCache", "atlasForCharMap", "fuzz.png", 2, 2, 32}},
    ["ge.FontFNT"] = {{"ge.FontFNT", "create", "fuzz.fnt"}},
    ["ge.TransitionPageTurn"] = {{"ge.TransitionPageTurn", "create", 1, "ge.Scene", false}},
    ["ge.NavMeshAgent"] = {{"ge.NavMeshAgent", "create", {radius = 1, height = 2}}},
    ["ge.PUEmitter"] = {{"ge.PUEmitter", "create", "Box"}},
    ["ges.ArmatureAnimation"] = {{"ges.Armature", "create"}, {"it", "getAnimation"}},
    ["sk.SkeletonAnimation"] = {{"sk.SkeletonAnimation", "createWithFile", "dancer.json", "dancer.atlas"}},
    ["ge.FontFreeType"] = {{"ge.FontAtlasCache", "atlasForTrueType",
                            {fontFilePath = "ttf", fontSize = 8}},
                           {"it", "font"}},
    ["ge.OBB"] = {{"ge.OBB", "new"}},
    ["ge.PhysicsSprite3D"] = {{"ge.PhysicsSprite3D", "create", "model3d/cube.obj",
                               {mass = 1, shape = "ge.Physics3DShape"}}},
    ["ge.Terrain"] = {{"ge.Terrain", "create", {_heightMapSrc = "fuzz.png", _chunkSize = {width = 2, height = 2}}}},
    ["ge.TileMapAtlas"] = {{"ge.TileMapAtlas", "create", "fuzz.png", "fuzz.tga", 2, 2}},
    ["ges.ActionObject"] = {{"ges.GUIReader", "getInstance"}, {"it", "widgetFromJsonFile", "fuzz-ui.json"},
                            {"ges.ActionManagerEx", "getInstance"}, {"it", "getActionByName", "fuzz-ui.json", "action"}},
}

-- ---------------------------------------------------------------------------
-- The reference

local classes = {} -- name -> {name, base, table, functions = {...}, functionNames, enum}
local functionList = {} -- every function of the reference, for the counts
local callable = {} -- the functions whose class table scripts reach: what a block picks from
local producers = {} -- class name -> {own = {...}, all = {...}}: the forms returning that class or a derived one
local makeable = {} -- class name -> true when some chain of class functions or a recipe makes one
local reached, reachedCount, reachedMakeable, calls = {}, 0, 0, 0
-- GE_LUA_API_REACHED=<file>: each function's name is added as it is first
-- reached, so a run that stops on a fault still tells what it reached.
local reachedLog = os.getenv("GE_LUA_API_REACHED") and io.open(os.getenv("GE_LUA_API_REACHED"), "a")
local makeableCount = 0

-- The class table a reference name stands for (ge.Label.TextEffect included).
local function lookup(name)
    local value = _G
    for part in name:gmatch("[^%.]+") do
        if type(value) ~= "table" then
            return nil
        end
        value = rawget(value, part) or value[part]
    end
    return value
end

local function class(name)
    local c = classes[name]
    if not c then
        c = {name = name, functions = {}, functionNames = {}}
        classes[name] = c
    end
    return c
end

-- The forms of the arguments and their names (where the line gives them).
local function splitArguments(text)
    local kinds, names = {}, {}
    for argument in text:gmatch("[^,]+") do
        argument = argument:gsub("^%s+", ""):gsub("%s+$", "")
        local name, kind = argument:match("^([%w_]+): (.+)$")
        kinds[#kinds + 1] = kind or argument
        names[#kinds] = name or ""
    end
    return kinds, names
end

local filesByKind = {} -- extension -> the resource files of that kind
local isFile = {} -- resource file name -> true

local function addForm(owner, name, kinds, names, result, static, dot)
    local c = class(owner)
    local f = c.functions[name]
    if not f then
        f = {owner = owner, name = name, forms = {}, key = owner .. "." .. name}
        if skipped[f.key] or skipped[owner .. ".*"] then
            return
        end
        c.functions[name] = f
        c.functionNames[#c.functionNames + 1] = name
        functionList[#functionList + 1] = f
    end
    f.forms[#f.forms + 1] = {f = f, kinds = kinds, names = names, result = result, static = static, dot = dot}
end

-- Whether class a is b or derives from it, by the reference's bases.
local derivesMemo = {}
local function derives(a, b)
    local key = a .. "<" .. b
    local known = derivesMemo[key]
    if known ~= nil then
        return known
    end
    local c, depth, found = classes[a], 0, false
    while c and depth < 32 do
        if c.name == b then
            found = true
            break
        end
        c = c.base and classes[c.base]
        depth = depth + 1
    end
    derivesMemo[key] = found
    return found
end

-- Whether a form runs without an object of its class. Hand-written lines
-- do not say which are class functions: those that make their own kind
-- are taken as such.
local function free(fm)
    if fm.static == "either" then
        local result = fm.result:match("^{(.+)}$") or fm.result
        return classes[result] ~= nil and derives(result, fm.f.owner)
    end
    return fm.dot or fm.static
end

-- Every form whose result is an object goes to the producers of its class
-- and of each base; a class is makeable when a producer needs no receiver
-- or one of a makeable class.
local function indexProducers()
    for _, f in ipairs(functionList) do
        for _, fm in ipairs(f.forms) do
            local result = fm.result:match("^{(.+)}$") or fm.result
            local c, depth = classes[result], 0
            while c and not c.enum and depth < 32 do
                local p = producers[c.name] or {own = {}, all = {}}
                producers[c.name] = p
                p.all[#p.all + 1] = fm
                if f.owner == c.name and free(fm) then
                    p.own[#p.own + 1] = fm
                end
                c = c.base and classes[c.base]
                depth = depth + 1
            end
        end
    end
    for name in pairs(recipes) do
        makeable[name] = true
    end
    local changed = true
    while changed do
        changed = false
        for name, p in pairs(producers) do
            if not makeable[name] then
                for _, fm in ipairs(p.all) do
                    if free(fm) or makeable[fm.f.owner] then
                        makeable[name], changed = true, true
                        break
                    end
                end
            end
        end
    end
end

function driver.load(reference, files)
    local current
    for line in reference:gmatch("[^\n]+") do
        local heading = line:match("^## (%S+)$")
        if heading then
            current = class(heading)
        elseif current and line:match("^Base: ") then
            local base = line:match("^Base: (%S+)")
            current.base = base ~= "none" and base or nil
        elseif line:match("^Enumeration `") then
            local name, values = line:match("^Enumeration `([^`]+)`[^:]*: (.*)$")
            local e = class(name)
            e.enum = {}
            for value in values:gmatch("= (%-?%d+)") do
                e.enum[#e.enum + 1] = tonumber(value)
            end
        else
            local head, arguments, result, tail = line:match("^%- `(.-)%((.-)%) %-> ([^`]*)`(.*)$")
            if head then
                local kinds, names = splitArguments(arguments)
                local static = tail:find("class function", 1, true) ~= nil
                local handWritten = tail:find("hand-written", 1, true) ~= nil
                local owner, name = head:match("^(.*):([%w_]+)$")
                if owner then
                    -- Hand-written lines do not say which are class functions:
                    -- both receivers are tried.
                    addForm(owner, name, kinds, names, result, static or (handWritten and "either"), false)
                else
                    owner, name = head:match("^(.*)%.([%w_]+)$")
                    if owner then
                        addForm(owner, name, kinds, names, result, true, true)
                    end
                end
            end
        end
    end
    for name, c in pairs(classes) do
        c.table = lookup(name)
        table.sort(c.functionNames)
    end
    indexProducers()
    for _, f in ipairs(functionList) do
        local t = classes[f.owner].table
        if type(t) == "table" then
            callable[#callable + 1] = f
        end
        for _, fm in ipairs(f.forms) do
            f.makeable = f.makeable or free(fm) or makeable[f.owner]
            f.classFunction = f.classFunction or fm.dot or fm.static == true
        end
        makeableCount = makeableCount + (f.makeable and 1 or 0)
    end
    table.sort(callable, function(a, b)
        return a.key < b.key
    end)
    driver.files = files or {}
    for _, file in ipairs(driver.files) do
        local kind = file:match("%.(%w+)$") or ""
        filesByKind[kind] = filesByKind[kind] or {}
        table.insert(filesByKind[kind], file)
        isFile[file] = true
    end
    return #functionList
end

local function typeOf(value)
    local ok, name = pcall(tolua.type, value)
    return ok and name or type(value)
end

-- ---------------------------------------------------------------------------
-- The input's bytes

-- A block: two bytes pick the function, the rest every choice its call
-- makes; choices past the block's end read its bytes again, shifted, so a
-- deep build still varies.
local BLOCK = 32
local bytes, block, used = "", 1, 0
local function byte()
    local span = BLOCK - 2
    local b = bytes:byte(block + 2 + used % span) or 0
    local round = math.floor(used / span)
    used = used + 1
    return (b + 131 * round) % 256
end
local function pick(list)
    if #list == 0 then
        return nil
    end
    return list[byte() % #list + 1]
end

-- ---------------------------------------------------------------------------
-- Values

local huge = string.rep("W", 100000)
local numbers = {0, 1, -1, 2, 3, 0.5, 10, 100, 255, 256, 65535, 1e30, -1e30, 0 / 0, math.huge, -math.huge,
                 2 ^ 31, -2 ^ 31, 2 ^ 32, 2 ^ 53, 1e-30, 7, 64, 1000}
local benignNumbers = {1, 2, 0.5, 10, 3, 0, 100, 4, 1.5, 32}
local strings = {"", "a", "fuzz", huge, "a\0b", "%s%s%n%d", "../../../../../etc/passwd", "fuzz.png",
                 "fuzz.plist", "fuzz.json", "/", "\255\254", "Helvetica", "fonts/none.ttf", "0"}
local benignStrings = {"fuzz.png", "fuzz.plist", "fuzz.json", "a", "", "name", "layer", "objects"}

local objects = {} -- the input's objects, in the order they were made
local held = {} -- retains the fuzzer made, per object: released in pairs
local heldOrder = {} -- the objects of held, in the order first retained
local released -- an object whose last reference went
local scene
local budget -- calls a block may still make to build what it needs

local function remember(value)
    if type(value) == "userdata" then
        if #objects < 256 then
            objects[#objects + 1] = value
        end
    elseif type(value) == "table" then
        for i = 1, math.min(#value, 8) do
            if type(value[i]) == "userdata" then
                remember(value[i])
            end
        end
    end
end

-- Whether the engine object behind a handle is still there (a freed one
-- leaves a handle every call refuses).
local function alive(o)
    if not derives(typeOf(o), "ge.Ref") then
        return true
    end
    return (pcall(o.getReferenceCount, o))
end

-- One of the input's objects of the class that is still alive.
local function objectOf(kind)
    for _ = 1, 3 do
        local matching = {}
        for i, o in ipairs(objects) do
            if derives(typeOf(o), kind) then
                matching[#matching + 1] = i
            end
        end
        local i = pick(matching)
        if not i then
            return nil
        elseif alive(objects[i]) then
            return objects[i]
        end
        table.remove(objects, i)
    end
end

local function parentOf(o)
    local ok, parent = pcall(function()
        return o:getParent()
    end)
    return ok and parent or nil
end

local function retain(o)
    if o and pcall(o.retain, o) then
        if not held[o] then
            heldOrder[#heldOrder + 1] = o
        end
        held[o] = (held[o] or 0) + 1
        return true
    end
end

local function release(o)
    if o and (held[o] or 0) > 0 then
        held[o] = held[o] - 1
        pcall(o.release, o)
    end
end

local function cyclic()
    local t = {}
    t.a, t[1], t.x, t.width, t.r = t, t, t, t, t
    return t
end

-- Listeners that do to their caller what scripts do from inside a callback,
-- or answer what a handler must not: numbers with no integer, errors.
local listeners = {
    function(o)
        return function()
            o:removeFromParent()
        end
    end,
    function(o)
        return function()
            o:removeFromParentAndCleanup(true)
        end
    end,
    function(o)
        return function()
            o:cleanup()
        end
    end,
    function(o)
        -- releases the caller once: the retain is made now, so the pair holds
        retain(o)
        return function()
            release(o)
            collectgarbage()
        end
    end,
    function(o)
        return function()
            o:removeAllChildren()
        end
    end,
    function(o)
        return function()
            o:stopAllActions()
            collectgarbage()
        end
    end,
    function()
        return function()
            error("listener fails")
        end
    end,
    function()
        return function(...)
            return ...
        end
    end,
    function()
        return function()
            return 0 / 0
        end
    end,
    function()
        return function()
            return 1e30
        end
    end,
}

local obtain -- an object of a class: one of the input's or a new one

-- Tables of the declared value forms: kind -> maker(n, ctx), n the number maker.
local function fields(names)
    return function(n)
        local t = {}
        for _, name in ipairs(names) do
            t[name] = n()
        end
        return t
    end
end
local shapes = {
    Vec2 = fields({"x", "y"}),
    Vec3 = fields({"x", "y", "z"}),
    Vec4 = fields({"x", "y", "z", "w"}),
    Quaternion = fields({"x", "y", "z", "w"}),
    Size = fields({"width", "height"}),
    Rect = fields({"x", "y", "width", "height"}),
    Color3B = fields({"r", "g", "b"}),
    Color4B = fields({"r", "g", "b", "a"}),
    Color4F = fields({"r", "g", "b", "a"}),
    BlendFunc = fields({"src", "dst"}),
    Mat4 = function(n)
        local m = {}
        for i = 1, 16 do
            m[i] = byte() % 4 == 0 and n() or (i % 5 == 1 and 1 or 0)
        end
        return m
    end,
}

local form

-- Any value at all: plain ones, objects, listeners.
local anyKinds = {"number", "string", "bool", "Vec2", "Size", "Rect", "table", "ValueVector", "function", "ge.Ref"}
local function value(self, depth, benign)
    return form(pick(anyKinds), self, depth, benign)
end

form = function(kind, self, depth, benign)
    local n = function()
        return pick(benign and benignNumbers or numbers)
    end
    if kind == "number" then
        return n()
    elseif kind == "string" then
        if benign or byte() % 4 == 0 then
            return pick(byte() % 2 == 0 and driver.files or benignStrings) or "fuzz.png"
        end
        return pick(strings)
    elseif kind == "bool" or kind == "boolean" then
        return byte() % 2 == 1
    elseif shapes[kind] then
        return shapes[kind](n)
    elseif kind == "function" then
        if benign then
            return function() end
        end
        return pick(listeners)(self or objectOf("ge.Ref") or scene)
    elseif kind == "TTFConfig" then
        return {fontFilePath = pick(strings), fontSize = n(), glyphs = n(), customGlyphs = pick(strings),
                distanceFieldEnabled = byte() % 2 == 1, outlineSize = n()}
    elseif kind == "FontDefinition" then
        return {fontName = pick(strings), fontSize = n(), fontAlignmentH = n(), fontAlignmentV = n(),
                fontFillColor = shapes.Color3B(n), fontDimensions = shapes.Size(n), shadowEnabled = byte() % 2 == 1,
                strokeEnabled = byte() % 2 == 1, strokeSize = n()}
    elseif kind == "ValueMap" or kind == "table" then
        local t = {}
        for _ = 1, byte() % 4 do
            t[pick(strings)] = depth < 3 and value(self, depth + 1, benign) or n()
        end
        return t
    elseif kind == "ValueVector" then
        local t = {}
        for i = 1, byte() % 4 do
            t[i] = depth < 3 and value(self, depth + 1, benign) or n()
        end
        return t
    elseif kind:match("^{.*}$") then
        local t = {}
        for i = 1, byte() % 5 do
            t[i] = depth < 3 and form(kind:sub(2, -2), self, depth + 1, benign) or n()
        end
        return t
    elseif kind == "nil" then
        return nil
    elseif kind == "value" then
        return value(self, depth + 1, benign)
    end
    local c = classes[kind]
    if c and c.enum then
        local v = pick(c.enum)
        return (not benign and byte() % 8 == 0) and v + 100 or v
    end
    return obtain(kind, depth + 1)
end

-- What scripts get wrong: nil, the wrong type, the extreme numbers, a huge
-- text, a cyclic table, the receiver itself, its parent, an object gone.
local hostiles = {
    function() return nil end,
    function(self) return value(self, 2) end,
    function() return pick({0, -1, 0 / 0, math.huge, -math.huge, 1e30, -1e30}) end,
    function() return huge end,
    function(self) return self end,
    function(self) return self and parentOf(self) end,
    function() return released end,
    function() return scene end,
    function() return cyclic() end,
    function() return pick(objects) end,
    function() return true end,
    function() return "x" end,
}
local function hostile(self)
    return pick(hostiles)(self)
end

local function describe(v)
    local t = typeOf(v)
    if t == "string" then
        return #v > 40 and ("<" .. #v .. " bytes>") or string.format("%q", v)
    elseif t == "number" or t == "boolean" or t == "nil" then
        return tostring(v)
    end
    for i, o in ipairs(objects) do
        if rawequal(o, v) then
            return t .. "#" .. i
        end
    end
    return rawequal(v, released) and "released" or t
end

local function note(text)
    if driver.trace then
        io.stderr:write(text, "\n")
    end
end

-- Whether the call reached the function itself: with an object of its
-- class (or a derived one), or on its class table as a class function (a
-- hand-written function there when the call went through).
local function proper(f, receiver, ok)
    if type(receiver) == "userdata" then
        return derives(typeOf(receiver), f.owner)
    elseif rawequal(receiver, classes[f.owner].table) then
        return f.classFunction or ok
    end
    return receiver == nil and f.classFunction
end

-- Calls fn with the arguments (the receiver first, when there is one),
-- counts the call, prints it when tracing and keeps the objects it gives;
-- the call's results (a pcall's).
local function invoke(f, fn, receiver, args, count)
    calls = calls + 1
    if driver.trace then
        local shown = {}
        for i = 1, count do
            shown[i] = describe(args[i])
        end
        io.stderr:write(f.key, "(", table.concat(shown, ", "), ")\n")
    end
    local results = {pcall(fn, unpack(args, 1, count))}
    if driver.trace and not results[1] then
        io.stderr:write("  -> ", tostring(results[2]), "\n")
    end
    if not reached[f.key] and proper(f, receiver, results[1]) then
        reached[f.key] = true
        if reachedLog then
            reachedLog:write(f.key, "\n")
            reachedLog:flush()
        end
        reachedCount = reachedCount + 1
        reachedMakeable = reachedMakeable + (f.makeable and 1 or 0)
    end
    for i = 2, table.maxn(results) do
        remember(results[i])
    end
    return results
end

-- The arguments with the receiver (when there is one) in front.
local function withReceiver(receiver, args, count)
    if receiver == nil then
        return args, count
    end
    local all = {receiver}
    for i = 1, count do
        all[i + 1] = args[i]
    end
    return all, count + 1
end

-- ---------------------------------------------------------------------------
-- Calls

-- Tables whose keys the reference gives only in words: function -> key ->
-- form or kind of file (a table for a nested one, a list holding one such
-- entry, a number or a file's name for itself).
local tableShapes = {
    ["ge.Physics3DRigidBody.create"] = {mass = "number", shape = "ge.Physics3DShape", localInertia = "Vec3",
                                        originalTransform = "Mat4", disableSleep = "bool"},
    -- chunks that fit the small height maps there are
    ["ge.Terrain.create"] = {_heightMapSrc = "png", _alphaMapSrc = "png", _chunkSize = {width = 2, height = 2},
                             _mapHeight = "number",
                             _mapScale = "number", _detailMapAmount = "number",
                             _detailMaps = {{_detailMapSrc = "png", _detailMapSize = "number"}}},
}

-- Argument names that say what the string names: the kind of file, or the
-- names the resource files use.
local stringNames = {
    {"plist", "plist"}, {"json", "json"}, {"csb", "csd"}, {"font", "fnt"}, {"atlas", "atlas"},
    {"model", "obj"}, {"material", "material"}, {"tmx", "tmx"}, {"layer", {"layer"}}, {"group", {"objects"}},
    {"file", "png"}, {"image", "png"}, {"texture", "png"}, {"path", "png"},
}

local function stringFor(name)
    local lower = name:lower()
    for _, entry in ipairs(stringNames) do
        if lower:find(entry[1], 1, true) then
            local choices = type(entry[2]) == "table" and entry[2] or filesByKind[entry[2]] or {}
            return pick(choices) or pick(driver.files)
        end
    end
end

local function shaped(shape, self, depth, benign)
    local t = {}
    for key, kind in pairs(shape) do
        if type(kind) == "number" then
            t[key] = kind
        elseif type(kind) == "table" then
            t[key] = kind[1] and {shaped(kind[1], self, depth, benign)} or shaped(kind, self, depth, benign)
        elseif filesByKind[kind] then
            t[key] = pick(filesByKind[kind])
        elseif isFile[kind] then
            t[key] = kind
        else
            t[key] = form(kind, self, depth, benign)
        end
    end
    return t
end

-- Argument i of a form: a table of a known shape, a file or name for a
-- string whose argument name says so (mostly), or a value of its form.
local function argument(fm, i, self, depth, benign)
    local kind = fm.kinds[i]
    local shape = tableShapes[fm.f.key]
    if shape and kind == "table" then
        return shaped(shape, self, depth, benign)
    elseif kind == "string" and byte() % 4 ~= 0 then
        local named = stringFor(fm.names[i] or "")
        if named then
            return named
        end
    end
    return form(kind, self, depth, benign)
end

local function declaredArguments(fm, self, depth)
    local args, count = {}, #fm.kinds
    for i, kind in ipairs(fm.kinds) do
        if kind == "..." then
            count = i - 1
            break
        end
        args[i] = argument(fm, i, self, depth, true)
    end
    return args, count
end

local function hostileArguments(fm, self)
    local kinds = fm.kinds
    local args, count = {}, #kinds
    for i, kind in ipairs(kinds) do
        if kind == "..." then
            count = i - 1 + byte() % 4
            for j = i, count do
                args[j] = form(kinds[i - 1] or "number", self, 0)
            end
            break
        end
        if byte() % 4 == 0 then
            args[i] = hostile(self)
        else
            args[i] = argument(fm, i, self, 0, false)
        end
    end
    -- Now and then one argument too many or too few.
    local change = byte() % 16
    if change == 0 then
        count = count + 1
        args[count] = hostile(self)
    elseif change == 1 and count > 0 then
        count = count - 1
    end
    return args, count
end

-- The function value a form calls and the receiver it goes with.
local function target(fm, object)
    local t = classes[fm.f.owner].table
    if type(t) ~= "table" then
        return nil
    end
    if fm.dot then
        return t[fm.f.name], nil
    end
    -- With no object of its class, an instance function gets its class
    -- table: a wrong receiver. A hand-written function mostly gets the one
    -- its kind suggests (the class table for a maker of its own kind).
    local receiver = t
    if object and fm.static == false then
        receiver = object
    elseif object and fm.static == "either" and (byte() % 4 == 0) == free(fm) then
        receiver = object
    end
    local fn = receiver and receiver[fm.f.name]
    return type(fn) == "function" and fn or nil, receiver
end

-- The class of the object (or its nearest base) that has the function.
local function ownerOf(object, name)
    local c, depth = classes[typeOf(object)], 0
    while c and depth < 32 do
        if c.functions[name] then
            return c.name
        end
        c = c.base and classes[c.base]
        depth = depth + 1
    end
end

-- What the recipe's last step gave, or nil when a step fails.
local function follow(recipe, depth)
    local it
    for _, step in ipairs(recipe) do
        if budget <= 0 then
            return nil
        end
        budget = budget - 1
        local on, name = step[1], step[2]
        local receiver = (on == "it" and it) or (on == "scene" and scene) or (classes[on] and classes[on].table)
        local owner = classes[on] and on or ownerOf(receiver, name)
        local f = owner and classes[owner].functions[name]
        local fn = receiver and receiver[name]
        if not f or type(fn) ~= "function" then
            return nil
        end
        local args = {receiver}
        for i = 3, #step do
            local a = step[i]
            local c = classes[a]
            if type(a) == "table" then
                a = shaped(a, nil, depth + 1, true)
            end
            args[i - 1] = (a == "it" and it) or ((c and not c.enum) and obtain(a, depth + 1)) or a
        end
        local results = invoke(f, fn, receiver, args, #step - 1)
        it = results[1] and results[2]
        if type(it) == "table" then
            it = it[1]
        end
    end
    return it
end

-- A new object of the class: by its recipe (mostly, when it has one) or
-- through one of its producers (its own class functions first), with
-- arguments of the declared forms.
local MAX_DEPTH = 3
local function make(kind, depth)
    if depth > MAX_DEPTH then
        return nil
    end
    if recipes[kind] and byte() % 4 ~= 0 then
        local made = follow(recipes[kind], depth)
        if type(made) == "userdata" and derives(typeOf(made), kind) then
            return made
        end
    end
    local p = producers[kind]
    if not p then
        return nil
    end
    for attempt = 1, 3 do
        if budget <= 0 then
            return nil
        end
        budget = budget - 1
        local fm = (#p.own > 0 and byte() % 2 == 0) and pick(p.own) or pick(p.all)
        -- after a failed attempt, a new receiver rather than the same one
        local object = not free(fm) and obtain(fm.f.owner, depth + 1, attempt > 1) or nil
        local fn, receiver = target(fm, object)
        if fn then
            local args, count = withReceiver(receiver, declaredArguments(fm, receiver, depth))
            local results = invoke(fm.f, fn, receiver, args, count)
            for i = 2, table.maxn(results) do
                local r = results[i]
                if type(r) == "table" then
                    r = r[1]
                end
                if type(r) == "userdata" and derives(typeOf(r), kind) then
                    return r
                end
            end
        end
    end
end

obtain = function(kind, depth, fresh)
    local existing = objectOf(kind)
    if existing and not fresh and byte() % 4 ~= 0 then
        return existing
    end
    return make(kind, depth or 0) or existing
end

-- One block: the function it picks, called on what it builds.
local function callOne()
    if #callable == 0 then
        return 0
    end
    local index = ((bytes:byte(block) or 0) * 256 + (bytes:byte(block + 1) or 0)) % #callable + 1
    local f = callable[index]
    local fm = pick(f.forms)
    budget = 12
    local object = (fm.static ~= true and not fm.dot) and obtain(f.owner, 0) or nil
    local fn, receiver = target(fm, object)
    if not fn then
        return 0
    end
    local args, count = withReceiver(receiver, hostileArguments(fm, receiver))
    invoke(f, fn, receiver, args, count)
    -- Now and then the receiver goes into the running scene, so frames
    -- update and draw it; it may be retained for the input, or collected.
    local what = byte()
    if what % 4 == 0 and type(receiver) == "userdata" and derives(typeOf(receiver), "ge.Node")
        and not parentOf(receiver) then
        note("scene:addChild(" .. describe(receiver) .. ")")
        pcall(scene.addChild, scene, receiver, pick(numbers))
    elseif what % 4 == 1 and type(receiver) == "userdata" then
        note("retain " .. describe(receiver))
        retain(receiver)
    elseif what % 4 == 2 then
        note("collectgarbage")
        collectgarbage()
    end
    return 1 + byte() % 2
end

-- ---------------------------------------------------------------------------
-- Call lists: a recorded script's frames and callbacks. The lines:
--   OUT[op] = {[position] = slot, ...}   where call op's object results go
--   F[frame] = function() ... end        the calls made before that frame
--   CB[id][n] = function(...) ... end    the n-th run of callback cb(id)
-- and in a body: call(op, Owner, "name", receiver or class, arguments...)
-- (Owner a class name, or S[slot] for the class of that object),
-- bind(op, ...) (the callback's arguments to slots), collectgarbage(),
-- dropall() (every slot past the scene and director goes), return value.
-- Calls outside a function are made before the first frame.
-- Values: numbers, strings, nil, true, false, math.huge, (0/0), S[slot],
-- cb(id), cyc(), arr(count, value), string.rep(text, count), function() end,
-- tables and class names. Lines that do not read are skipped.

local list -- {frames, callbacks, outs, slots, counts, last, frame}

local function tokens(line)
    local out, i = {}, 1
    while i <= #line do
        local c = line:sub(i, i)
        if c:match("%s") then
            i = i + 1
        elseif line:sub(i, i + 1) == "--" then
            break
        elseif c == '"' then
            local j, text = i + 1, {}
            while j <= #line and line:sub(j, j) ~= '"' do
                local d = line:sub(j, j)
                if d == "\\" then
                    local digits = line:match("^%d%d?%d?", j + 1)
                    if digits then
                        text[#text + 1] = string.char(tonumber(digits) % 256)
                        j = j + 1 + #digits
                    else
                        local e = line:sub(j + 1, j + 1)
                        text[#text + 1] = ({n = "\n", t = "\t", r = "\r"})[e] or e
                        j = j + 2
                    end
                else
                    text[#text + 1] = d
                    j = j + 1
                end
            end
            out[#out + 1] = {string = table.concat(text)}
            i = j + 1
        else
            local number = line:match("^%d+%.?%d*[eE][%+%-]?%d+", i) or line:match("^%d+%.?%d*", i)
            local name = line:match("^[%a_][%w_]*", i)
            local three = line:sub(i, i + 2)
            if number then
                out[#out + 1] = {number = tonumber(number)}
                i = i + #number
            elseif name then
                out[#out + 1] = {name = name}
                i = i + #name
            elseif three == "..." then
                out[#out + 1] = {op = "..."}
                i = i + 3
            else
                out[#out + 1] = {op = c}
                i = i + 1
            end
        end
    end
    return out
end

-- Expressions become functions of the callback's arguments.
local parseExpression
local function constant(v)
    return function()
        return v
    end
end

local function reader(ts)
    local r = {ts = ts, i = 1}
    function r.peek(op)
        local t = ts[r.i]
        return t and t.op == op
    end
    function r.take(op)
        if r.peek(op) then
            r.i = r.i + 1
            return true
        end
        error("expected " .. op)
    end
    function r.next()
        r.i = r.i + 1
        return ts[r.i - 1] or error("line ends")
    end
    return r
end

local function parseList(r, close)
    local items = {}
    while not r.peek(close) do
        items[#items + 1] = parseExpression(r)
        if not r.peek(close) then
            r.take(",")
        end
    end
    r.take(close)
    return items
end

local function evaluate(items, args)
    local values = {}
    for i, item in ipairs(items) do
        values[i] = item(args)
    end
    return values, #items
end

local function callbackOf(id)
    return function(...)
        local n = (list.counts[id] or 0) + 1
        list.counts[id] = n
        local body = list.callbacks[id] and list.callbacks[id][n]
        if body then
            return body({n = select("#", ...), ...})
        end
    end
end

-- The helpers a call list names, each over its evaluated arguments.
local helpers = {
    cb = function(id)
        return callbackOf(id)
    end,
    cyc = cyclic,
    arr = function(count, v)
        local t = {}
        for i = 1, math.min(tonumber(count) or 0, 100000) do
            t[i] = v
        end
        return t
    end,
    ["string.rep"] = function(text, count)
        return string.rep(tostring(text), math.min(tonumber(count) or 0, math.floor(4e6 / math.max(#tostring(text), 1))))
    end,
}

local function parseTable(r)
    local entries = {}
    while not r.peek("}") do
        local key
        if r.peek("[") then
            r.take("[")
            key = parseExpression(r)
            r.take("]")
            r.take("=")
        elseif r.ts[r.i] and r.ts[r.i].name and r.ts[r.i + 1] and r.ts[r.i + 1].op == "=" then
            key = constant(r.next().name)
            r.take("=")
        end
        entries[#entries + 1] = {key = key, value = parseExpression(r)}
        if not r.peek("}") then
            r.take(",")
        end
    end
    r.take("}")
    return function(args)
        local t, n = {}, 0
        for _, e in ipairs(entries) do
            local v = e.value(args)
            if e.key then
                local k = e.key(args)
                if k ~= nil and k == k then
                    t[k] = v
                end
            else
                n = n + 1
                t[n] = v
            end
        end
        return t
    end
end

local function parsePrimary(r)
    local t = r.next()
    if t.number then
        return constant(t.number)
    elseif t.string then
        return constant(t.string)
    elseif t.op == "-" then
        local inner = parsePrimary(r)
        return function(args)
            return -(tonumber(inner(args)) or 0)
        end
    elseif t.op == "(" then
        local inner = parseExpression(r)
        r.take(")")
        return inner
    elseif t.op == "{" then
        return parseTable(r)
    elseif t.op == "..." then
        return function(args)
            return args and args[1]
        end
    elseif not t.name then
        error("unexpected " .. tostring(t.op))
    end
    local word = ({["nil"] = {}, ["true"] = {true}, ["false"] = {false}})[t.name]
    if word then
        return constant(word[1])
    elseif t.name == "function" then
        -- only an empty one: function() end
        while not (r.ts[r.i] and r.ts[r.i].name == "end") do
            r.next()
        end
        r.next()
        return constant(function() end)
    end
    local name = t.name
    while r.peek(".") do
        r.take(".")
        name = name .. "." .. r.next().name
    end
    if name == "math.huge" then
        return constant(math.huge)
    elseif name == "S" then
        r.take("[")
        local slot = parseExpression(r)
        r.take("]")
        return function(args)
            return list.slots[slot(args)]
        end
    elseif helpers[name] then
        r.take("(")
        local items = parseList(r, ")")
        return function(args)
            return helpers[name](unpack((evaluate(items, args)), 1, #items))
        end
    end
    -- A class table, when the reference names the class.
    return constant(classes[name] and type(classes[name].table) == "table" and classes[name].table or nil)
end

parseExpression = function(r)
    local left = parsePrimary(r)
    while r.peek("/") do
        r.take("/")
        local l, right = left, parsePrimary(r)
        left = function(args)
            return (tonumber(l(args)) or 0) / (tonumber(right(args)) or 0)
        end
    end
    return left
end

-- The objects among a call's results (or in a table result), in order.
local function resultObjects(results)
    local out = {}
    for i = 2, table.maxn(results) do
        local v = results[i]
        if type(v) == "userdata" then
            out[#out + 1] = v
        elseif type(v) == "table" then
            for _, e in ipairs(v) do
                if type(e) == "userdata" and #out < 12 then
                    out[#out + 1] = e
                end
            end
        end
    end
    return out
end

local function keep(op, objectsOut)
    for position, slot in pairs(list.outs[op] or {}) do
        list.slots[slot] = objectsOut[position]
    end
end

-- A call of the list: retain and release only in pairs, the rest as the
-- reference has it (skipped functions are not called).
local function listCall(owner, name, values, count)
    local receiver = values[1]
    if owner == "ge.Ref" and name == "retain" then
        retain(receiver)
        return {}
    elseif owner == "ge.Ref" and name == "release" then
        release(receiver)
        return {}
    end
    local c = owner and classes[owner]
    local f = c and c.functions[name]
    local fn = f and type(c.table) == "table" and c.table[name]
    if type(fn) ~= "function" then
        return {}
    end
    return invoke(f, fn, receiver, values, count)
end

local statements = {
    call = function(r)
        local op = parseExpression(r)
        r.take(",")
        -- the owner: a class name, or an object whose class (or base) has it
        local owner, object
        if r.ts[r.i] and r.ts[r.i].name == "S" then
            object = parseExpression(r)
        else
            owner = r.next().name
            while r.peek(".") do
                r.take(".")
                owner = owner .. "." .. r.next().name
            end
        end
        r.take(",")
        local name = r.next().string
        local items = {}
        if r.peek(",") then
            r.take(",")
            items = parseList(r, ")")
        else
            r.take(")")
        end
        return function(args)
            local values, count = evaluate(items, args)
            keep(op(args), resultObjects(listCall(owner or ownerOf(object(args), name), name, values, count)))
        end
    end,
    bind = function(r)
        local op = parseExpression(r)
        r.take(",")
        r.take("...")
        r.take(")")
        return function(args)
            local values = {true}
            for i = 1, args and args.n or 0 do
                values[i + 1] = args[i]
            end
            keep(op(args), resultObjects(values))
        end
    end,
    collectgarbage = function(r)
        r.take(")")
        return function()
            collectgarbage()
        end
    end,
    dropall = function(r)
        r.take(")")
        return function()
            for slot in pairs(list.slots) do
                if slot > 2 then
                    list.slots[slot] = nil
                end
            end
            collectgarbage()
            collectgarbage()
        end
    end,
}

local function parseCallList(text)
    list = {frames = {[0] = {}}, callbacks = {}, outs = {}, slots = {scene, ge.Director:getInstance()},
            counts = {}, last = 0, frame = -1}
    local body -- the statements of the function being read
    for line in text:gmatch("[^\n]+") do
        local ok = pcall(function()
            local r = reader(tokens(line))
            local first = r.ts[1]
            if not first then
                return
            end
            if first.name == "end" then
                body = nil
            elseif first.name == "OUT" then
                r.next()
                r.take("[")
                local op = r.next().number
                r.take("]")
                r.take("=")
                r.take("{")
                list.outs[op] = parseTable(r)({})
            elseif first.name == "F" or first.name == "CB" then
                r.next()
                r.take("[")
                local id = r.next().number
                r.take("]")
                local n
                if r.peek("[") then
                    r.take("[")
                    n = r.next().number
                    r.take("]")
                end
                if not (r.take("=") and r.ts[r.i] and r.ts[r.i].name == "function") then
                    return
                end
                body = {}
                if first.name == "F" then
                    list.frames[id] = body
                    list.last = math.max(list.last, math.min(id, 64))
                else
                    list.callbacks[id] = list.callbacks[id] or {}
                    local statementsOf = body
                    list.callbacks[id][n] = function(args)
                        for _, s in ipairs(statementsOf) do
                            local done, v = s(args)
                            if done == "return" then
                                return v
                            end
                        end
                    end
                end
            elseif first.name == "return" and body then
                r.next()
                local v = parseExpression(r)
                body[#body + 1] = function(args)
                    return "return", v(args)
                end
            elseif statements[first.name] then
                -- outside a function: made as the list is read, before frame 1
                r.next()
                r.take("(")
                local into = body or list.frames[0]
                into[#into + 1] = statements[first.name](r)
            end
        end)
        if not ok then
            note("call list: skipped " .. line)
        end
    end
end

-- The list's next frame: its calls (the first also those outside a
-- function), then true while frames are left.
local function stepCallList()
    repeat
        list.frame = list.frame + 1
        for _, s in ipairs(list.frames[list.frame] or {}) do
            pcall(s, nil)
        end
    until list.frame > 0
    -- as many frames as the recorded runs had at least
    return list.frame <= math.max(list.last + 2, 9)
end

-- ---------------------------------------------------------------------------
-- Inputs

local MAX_BLOCKS = 64
local CALL_LIST = "-- lua api calls\n"
local pendingFrames = 0 -- frames the last block asked for, still to step

-- Starts an input: the scene to add to and an object whose last reference
-- goes before the first step.
function driver.begin(input)
    bytes, block, used = input, 1, 0
    objects, held, heldOrder = {}, {}, {}
    scene = ge.Director:getInstance():getRunningScene()
    released = ge.Node:create()
    remember(scene)
    list, pendingFrames = nil, 0
    if input:sub(1, #CALL_LIST) == CALL_LIST then
        parseCallList(input)
    end
end

-- Runs until a frame is wanted (true) or the input ends (false).
function driver.step()
    if list then
        return stepCallList()
    end
    while pendingFrames == 0 and block <= #bytes and block <= BLOCK * MAX_BLOCKS do
        pendingFrames = callOne()
        block, used = block + BLOCK, 0
    end
    if pendingFrames > 0 then
        pendingFrames = pendingFrames - 1
        note("frame")
        return true
    end
    return false
end

-- Gives back what the input still holds, in the order it was first taken:
-- the order of a table keyed by objects follows their addresses, which the
-- script runtime chooses at random, and an input must replay alike.
function driver.finish()
    for _, o in ipairs(heldOrder) do
        for _ = 1, held[o] do
            pcall(o.release, o)
        end
    end
    objects, held, heldOrder, released, scene, list, pendingFrames = {}, {}, {}, nil, nil, nil, 0
    collectgarbage()
end

-- The functions never reached, by name, those with a receiver it can make
-- first (marked "*").
function driver.unreached()
    local names = {}
    for _, f in ipairs(functionList) do
        if not reached[f.key] then
            names[#names + 1] = (f.makeable and "* " or "  ") .. f.key
        end
    end
    table.sort(names)
    return table.concat(names, "\n")
end

function driver.counts()
    return reachedCount, calls, #functionList, reachedMakeable, makeableCount
end

-- Seed inputs that call each function in turn, the functions of one class
-- together (so objects made for one call serve the next), with choice
-- bytes from a fixed generator: the search starts having reached them all.
function driver.sweep(perInput)
    local seeds, state = {}, 35
    local function random()
        state = (state * 1103515245 + 12345) % 2147483648
        return math.floor(state / 65536) % 256
    end
    for first = 0, #callable - 1, perInput do
        local parts = {}
        for index = first, math.min(first + perInput, #callable) - 1 do
            parts[#parts + 1] = string.char(math.floor(index / 256), index % 256)
            for _ = 3, BLOCK do
                parts[#parts + 1] = string.char(random())
            end
        end
        seeds[#seeds + 1] = table.concat(parts)
    end
    return seeds
end

return driver
