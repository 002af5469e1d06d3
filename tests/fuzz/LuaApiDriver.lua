-- Drives the bound Lua API from fuzz bytes: the functions and their argument
-- forms come from the API reference the build writes; the bytes pick what to
-- make, what to call with which arguments (the declared forms or hostile
-- ones), when to add objects to the running scene, step a frame or collect
-- garbage. Every call runs under pcall: a Lua error is a fine answer.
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
    ["ge.AssetsManager.*"] = "downloads from outside hosts",
    ["ge.AssetsManagerEx.*"] = "downloads from outside hosts",
    ["geexp.WebView.*"] = "loads outside pages",
}

local classes = {} -- name -> {name, base, table, functions = {...}, enum}
local functionList = {} -- every function of the reference, for the counts
local reached, reachedCount, calls = {}, 0, 0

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

local function splitArguments(text)
    local kinds = {}
    for argument in text:gmatch("[^,]+") do
        argument = argument:gsub("^%s+", ""):gsub("%s+$", "")
        kinds[#kinds + 1] = argument:match("^[%w_]+: (.+)$") or argument
    end
    return kinds
end

local function addForm(owner, name, kinds, static, dot)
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
    f.forms[#f.forms + 1] = {kinds = kinds, static = static, dot = dot}
end

function driver.load(reference)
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
            local head, arguments, tail = line:match("^%- `(.-)%((.-)%) %-> [^`]*`(.*)$")
            if head then
                local kinds = arguments == "" and {} or splitArguments(arguments)
                local static = tail:find("class function", 1, true) ~= nil
                local handWritten = tail:find("hand-written", 1, true) ~= nil
                local owner, name = head:match("^(.*):([%w_]+)$")
                if owner then
                    -- Hand-written lines do not say which are class functions:
                    -- both receivers are tried.
                    addForm(owner, name, kinds, static or (handWritten and "either"), false)
                else
                    owner, name = head:match("^(.*)%.([%w_]+)$")
                    if owner then
                        addForm(owner, name, kinds, true, true)
                    end
                end
            end
        end
    end
    local bound = {}
    for name, c in pairs(classes) do
        c.table = lookup(name)
        if #c.functionNames > 0 and type(c.table) == "table" then
            table.sort(c.functionNames)
            bound[#bound + 1] = name
        end
    end
    table.sort(bound)
    driver.bound = bound
    return #functionList
end

-- Whether class a is b or derives from it, by the reference's bases.
local function derives(a, b)
    local c = classes[a]
    local depth = 0
    while c and depth < 32 do
        if c.name == b then
            return true
        end
        c = c.base and classes[c.base]
        depth = depth + 1
    end
    return false
end

local function typeOf(value)
    local ok, name = pcall(tolua.type, value)
    return ok and name or type(value)
end

-- The input's bytes, read from the front; zeros once they run out.
local bytes, cursor = "", 1
local function byte()
    local b = bytes:byte(cursor) or 0
    cursor = cursor + 1
    return b
end
local function pick(list)
    if #list == 0 then
        return nil
    end
    return list[byte() % #list + 1]
end

local huge = string.rep("W", 100000)
local numbers = {0, 1, -1, 2, 3, 0.5, 10, 100, 255, 256, 65535, 1e30, -1e30, 0 / 0, math.huge, -math.huge,
                 2 ^ 31, -2 ^ 31, 2 ^ 32, 2 ^ 53, 1e-30, 7, 64, 1000}
local strings = {"", "a", "fuzz", huge, "a\0b", "%s%s%n%d", "../../../../../etc/passwd", "fuzz.png",
                 "fuzz.plist", "fuzz.json", "/", "\255\254", "Helvetica", "fonts/none.ttf", "0"}

local objects = {} -- the input's objects, in the order they were made
local held = {} -- retains the fuzzer made, per object: released in pairs
local released -- an object whose last reference went
local scene

local function remember(value)
    if type(value) == "userdata" and #objects < 256 then
        objects[#objects + 1] = value
    end
end

local function objectOf(kind)
    local matching = {}
    for _, o in ipairs(objects) do
        if derives(typeOf(o), kind) then
            matching[#matching + 1] = o
        end
    end
    return pick(matching)
end

local function parentOf(o)
    local ok, parent = pcall(function()
        return o:getParent()
    end)
    return ok and parent or nil
end

-- Listeners that do to their caller what scripts do from inside a callback.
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
        return function()
            if (held[o] or 0) > 0 then
                held[o] = held[o] - 1
                o:release()
            end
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
}

local value

local function form(kind, self, depth)
    local n = function()
        return pick(numbers)
    end
    if kind == "number" then
        return n()
    elseif kind == "string" then
        return pick(strings)
    elseif kind == "bool" or kind == "boolean" then
        return byte() % 2 == 1
    elseif kind == "Vec2" then
        return {x = n(), y = n()}
    elseif kind == "Vec3" then
        return {x = n(), y = n(), z = n()}
    elseif kind == "Vec4" or kind == "Quaternion" then
        return {x = n(), y = n(), z = n(), w = n()}
    elseif kind == "Size" then
        return {width = n(), height = n()}
    elseif kind == "Rect" then
        return {x = n(), y = n(), width = n(), height = n()}
    elseif kind == "Color3B" then
        return {r = n(), g = n(), b = n()}
    elseif kind == "Color4B" or kind == "Color4F" then
        return {r = n(), g = n(), b = n(), a = n()}
    elseif kind == "BlendFunc" then
        return {src = n(), dst = n()}
    elseif kind == "Mat4" then
        local m = {}
        for i = 1, 16 do
            m[i] = byte() % 4 == 0 and n() or (i % 5 == 1 and 1 or 0)
        end
        return m
    elseif kind == "function" then
        return pick(listeners)(self or objectOf("ge.Ref") or scene)
    elseif kind == "TTFConfig" then
        return {fontFilePath = pick(strings), fontSize = n(), glyphs = n(), customGlyphs = pick(strings),
                distanceFieldEnabled = byte() % 2 == 1, outlineSize = n()}
    elseif kind == "FontDefinition" then
        return {fontName = pick(strings), fontSize = n(), fontAlignmentH = n(), fontAlignmentV = n(),
                fontFillColor = form("Color3B"), fontDimensions = form("Size"), shadowEnabled = byte() % 2 == 1,
                strokeEnabled = byte() % 2 == 1, strokeSize = n()}
    elseif kind == "ValueMap" or kind == "table" then
        local t = {}
        for _ = 1, byte() % 4 do
            t[pick(strings)] = depth < 3 and value(self, depth + 1) or n()
        end
        return t
    elseif kind == "ValueVector" then
        local t = {}
        for i = 1, byte() % 4 do
            t[i] = depth < 3 and value(self, depth + 1) or n()
        end
        return t
    elseif kind:match("^{.*}$") then
        local t = {}
        for i = 1, byte() % 5 do
            t[i] = depth < 3 and form(kind:sub(2, -2), self, depth + 1) or n()
        end
        return t
    elseif kind == "nil" then
        return nil
    elseif kind == "value" then
        return value(self, depth + 1)
    end
    local c = classes[kind]
    if c and c.enum then
        local v = pick(c.enum)
        return byte() % 8 == 0 and v + 100 or v
    end
    return objectOf(kind)
end

-- Any value at all: plain ones, objects, listeners.
value = function(self, depth)
    local kinds = {"number", "string", "bool", "Vec2", "Size", "Rect", "table", "ValueVector", "function", "ge.Ref"}
    return form(pick(kinds), self, depth or 0)
end

-- What scripts get wrong: nil, the wrong type, the extreme numbers, a huge
-- text, the receiver itself, its parent, an object already gone.
local function hostile(self)
    local choice = byte() % 12
    if choice == 0 then
        return nil
    elseif choice == 1 then
        return value(self, 2)
    elseif choice == 2 then
        return pick({0, -1, 0 / 0, math.huge, -math.huge, 1e30})
    elseif choice == 3 then
        return huge
    elseif choice == 4 then
        return self
    elseif choice == 5 then
        return self and parentOf(self)
    elseif choice == 6 then
        return released
    elseif choice == 7 then
        return scene
    elseif choice == 8 then
        return {}
    elseif choice == 9 then
        return pick(objects)
    elseif choice == 10 then
        return true
    end
    return "x"
end

local function arguments(kinds, self)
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
            args[i] = form(kind, self, 0)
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

-- Counts the call, prints it when tracing, and keeps the objects it gives.
local function invoke(f, fn, receiver, args, count)
    if not reached[f.key] then
        reached[f.key] = true
        reachedCount = reachedCount + 1
    end
    calls = calls + 1
    if driver.trace then
        local shown = {}
        for i = 1, count do
            shown[i] = describe(args[i])
        end
        io.stderr:write(describe(receiver), " ", f.key, "(", table.concat(shown, ", "), ")\n")
    end
    local results
    if receiver == nil then
        results = {pcall(fn, unpack(args, 1, count))}
    else
        results = {pcall(fn, receiver, unpack(args, 1, count))}
    end
    if driver.trace and not results[1] then
        io.stderr:write("  -> ", tostring(results[2]), "\n")
    end
    for i = 2, #results do
        remember(results[i])
    end
end

local function call(f, self, args, count)
    local fn = self and self[f.name]
    if type(fn) == "function" then
        invoke(f, fn, self, args, count)
    end
end

-- A class function of the class, with one of its forms.
local function callClassFunction(c)
    local names = {}
    for _, name in ipairs(c.functionNames) do
        local f = c.functions[name]
        for _, fm in ipairs(f.forms) do
            if fm.static then
                names[#names + 1] = name
                break
            end
        end
    end
    local f = c.functions[pick(names) or pick(c.functionNames)]
    local fm = pick(f.forms)
    local args, count = arguments(fm.kinds, nil)
    if fm.dot then
        local fn = c.table[f.name]
        if type(fn) == "function" then
            invoke(f, fn, nil, args, count)
        end
        return
    end
    call(f, c.table, args, count)
end

-- A function of the object's class or of one of its bases.
local function callMethod(o)
    local c = classes[typeOf(o)]
    local depth = byte() % 4
    while c and depth > 0 and c.base and classes[c.base] do
        c = classes[c.base]
        depth = depth - 1
    end
    if not c or #c.functionNames == 0 then
        return
    end
    local f = c.functions[pick(c.functionNames)]
    local fm = pick(f.forms)
    local receiver = o
    if fm.static == true or (fm.static == "either" and byte() % 2 == 0) then
        receiver = c.table
    end
    local args, count = arguments(fm.kinds, o)
    if fm.dot then
        local fn = c.table[f.name]
        if type(fn) == "function" then
            invoke(f, fn, nil, args, count)
        end
        return
    end
    call(f, receiver, args, count)
end

-- The steps an input is made of; the byte after each picks its details.
local operations = {
    function() -- make an object through a class function of a class
        local c = classes[pick(driver.bound)]
        if c and type(c.table) == "table" then
            callClassFunction(c)
        end
    end,
    function() -- call a function of an object
        local o = pick(objects)
        if o then
            callMethod(o)
        end
    end,
    function() -- call a function of an object
        local o = pick(objects)
        if o then
            callMethod(o)
        end
    end,
    function() -- add a node to the running scene or to another node
        local o = objectOf("ge.Node")
        local parent = byte() % 2 == 0 and scene or objectOf("ge.Node")
        if o and parent then
            local z = pick(numbers)
            note(describe(parent) .. ":addChild(" .. describe(o) .. ", " .. tostring(z) .. ")")
            pcall(parent.addChild, parent, o, z)
        end
    end,
    function() -- keep an object for the input (released at its end or by a listener)
        local o = objectOf("ge.Ref")
        note("retain " .. describe(o))
        if o and pcall(o.retain, o) then
            held[o] = (held[o] or 0) + 1
        end
    end,
    function() -- give a retained object back
        local o = objectOf("ge.Ref")
        if o and (held[o] or 0) > 0 then
            held[o] = held[o] - 1
            note("release " .. describe(o))
            pcall(o.release, o)
        end
    end,
    function()
        note("collectgarbage")
        collectgarbage()
    end,
    function()
        note("frame")
        return "frame"
    end,
}

local maxOperations = 400
local done

-- Starts an input: the scene to add to and an object whose last reference
-- goes before the first step.
function driver.begin(input)
    bytes, cursor, done = input, 1, 0
    objects, held = {}, {}
    scene = ge.Director:getInstance():getRunningScene()
    released = ge.Node:create()
    remember(scene)
end

-- Runs operations until a frame is wanted (true) or the input ends (false).
function driver.step()
    while cursor <= #bytes and done < maxOperations do
        done = done + 1
        local operation = operations[byte() % #operations + 1]
        if operation() == "frame" then
            return true
        end
    end
    return false
end

-- Gives back what the input still holds.
function driver.finish()
    for o, count in pairs(held) do
        for _ = 1, count do
            pcall(o.release, o)
        end
    end
    objects, held, released, scene = {}, {}, nil, nil
    collectgarbage()
end

function driver.counts()
    return reachedCount, calls, #functionList
end

return driver
