-- The start-up resource update: asks the server stand-in for its version
-- file, downloads the package it names when the version differs from the
-- one applied last, and shows each step in the status line. The package's
-- files land first in the search paths, so require finds the new scripts.
local cjson = require("cjson")

local update = {}

function update.start(server, status)
  if server == "" or not CheckAssetsManager then
    return
  end
  local base = "http://" .. server:match("^[^/]+") .. "/update/"
  local applied = ge.UserDefault:getInstance():getStringForKey("current-version-code", "")
  local manager = CheckAssetsManager:getInstance()
  local function show(text)
    status:setString(text)
    release_print("update: " .. text)
  end
  local function onVersion(t)
    local ok, v = pcall(cjson.decode, t.json)
    if not ok or type(v) ~= "table" or type(v.version) ~= "string" or type(v.package) ~= "string" then
      show("bad version file")
    elseif v.version == applied then
      -- What an earlier run downloaded still leads the search paths.
      local files = ge.FileUtils:getInstance()
      files:addSearchPath(files:getWritablePath() .. "DownloadResDir/", true)
      local found, message = pcall(require, "update_message")
      show("up to date (" .. v.version .. (found and ", " .. tostring(message) or "") .. ")")
    else
      show("found version " .. v.version)
      manager:download(v.package, v.version, v.md5 or "")
    end
  end
  manager:checkVersion(base, "version.json",
    function(t) show("failed (error " .. t.code .. ")") end,
    function(t) status:setString("downloading update " .. t.percent .. "%") end,
    function()
      local ok, message = pcall(require, "update_message")
      show(ok and tostring(message) or "applied")
    end,
    function(t) status:setString("unpacking update " .. t.percent .. "%") end,
    onVersion)
end

return update
