-- Run by scripts/ardour-check.sh through ardour7-lua (Ardour headless, Dummy backend). Loads the LV2 into
-- a new session and checks what a user of Ardour depends on: the plug-in loads as LV2 with its 42
-- parameters, Ardour's descriptions carry the plug-in's defaults, the state Ardour saves holds the
-- default values, and a value changed through Ardour's own control survives saving, closing and
-- reopening the session. The plug-in's state is read from the files Ardour writes.
local folder = os.getenv ("Z517_ARDOUR_SESSION")
local ttlPath = os.getenv ("Z517_LV2_TTL")
local uri = os.getenv ("Z517_LV2_URI")
local sessionName = "check"
local failures = 0

local function check (ok, text)
	if ok then
		print ("ardour-check: ok   " .. text)
	else
		print ("ardour-check: FAIL " .. text)
		failures = failures + 1
	end
end

local function finish ()
	if failures > 0 then
		print ("ardour-check: " .. failures .. " check(s) failed")
		os.exit (1)
	end
	print ("ardour-check: all checks passed")
	os.exit (0)
end

local function readFile (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local text = f:read ("a")
	f:close ()
	return text
end

-- The defaults the plug-in's description gives each parameter (property URI ends in the identifier).
local function ttlDefaults ()
	local defaults, count = {}, 0
	local text = readFile (ttlPath) or ""
	for id, body in text:gmatch ("plug:([%w_]+)%s+a lv2:Parameter ;(.-)%.\n") do
		local value = body:match ("lv2:default%s+([-%d%.eE+]+)")
		if value then
			defaults[id] = tonumber (value)
			count = count + 1
		end
	end
	return defaults, count
end

-- JUCE's MemoryBlock text form: "<size>." then 6 bits per character, least significant bit first.
local function decodeJuceBase64 (text)
	local dot = text:find (".", 1, true)
	if not dot then return nil end
	local size = tonumber (text:sub (1, dot - 1))
	if not size then return nil end
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes = {}
	for i = 1, size do bytes[i] = 0 end
	local bit = 0
	for i = dot + 1, #text do
		local digit = alphabet:find (text:sub (i, i), 1, true)
		if not digit then return nil end
		digit = digit - 1
		for b = 0, 5 do
			if (digit >> b) & 1 == 1 then
				local position = bit + b
				local index = (position >> 3) + 1
				if index <= size then bytes[index] = bytes[index] | (1 << (position & 7)) end
			end
		end
		bit = bit + 6
	end
	local chars = {}
	for i = 1, size do chars[i] = string.char (bytes[i]) end
	return table.concat (chars)
end

-- The parameter values in the plug-in state of the newest state folder Ardour saved for the insert.
local function savedParameters ()
	local best, newest = nil, -1
	local listing = io.popen ('ls -d "' .. folder .. '"/plugins/*/state* 2>/dev/null')
	for dir in listing:lines () do
		local n = tonumber (dir:match ("state(%d+)$"))
		if n and n > newest then best, newest = dir, n end
	end
	listing:close ()
	if not best then return nil end
	local ttl = readFile (best .. "/state.ttl") or ""
	local encoded = ttl:match ('StateString>%s+"([^"]+)"')
	if not encoded then return nil end
	local chunk = decodeJuceBase64 (encoded)
	if not chunk then return nil end
	local values = {}
	for id, value in chunk:gmatch ('<PARAM id="([%w_]+)" value="([^"]*)"') do
		values[id] = tonumber (value)
	end
	return values
end

local function findPlugin (session)
	for route in session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			local insert = proc:to_plugininsert ()
			if not insert:isnil () and insert:plugin (0):get_info ().unique_id == uri then
				return insert
			end
			i = i + 1
		end
	end
	return nil
end

local function propertyControls (insert)
	local controls, count = {}, 0
	local automatable = insert:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		-- LV2 parameters are patch properties: their controls are named "property-<URI>".
		local control = automatable:automation_control (param, false)
		local id = control:name ():match ("^property%-.*[:#]([%w_]+)$")
		if id then
			controls[id] = control
			count = count + 1
		end
	end
	return controls, count
end

local function settle ()
	-- Let the engine run the plug-in: values reach it, and its replies reach Ardour, in process cycles.
	ARDOUR.LuaAPI.usleep (400000)
end

local defaults, defaultCount = ttlDefaults ()
check (defaultCount == 42, "the plug-in's description has 42 parameters with defaults (" .. defaultCount .. ")")

AudioEngine:set_backend ("None (Dummy)", "", "")
check (AudioEngine:start (false) == 0, "the Dummy backend runs")

local session = create_session (folder, sessionName, 48000)
check (session ~= nil, "a new session")
if session == nil then finish () end
local track = session:new_audio_track (2, 2, nil, 1, "Strip", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
check (not plugin:isnil (), "Ardour instantiates the plug-in as LV2 (" .. uri .. ")")
if plugin:isnil () then finish () end
track:add_processor_by_index (plugin, 0, nil, true)

local insert = findPlugin (session)
check (insert ~= nil and insert:plugin (0):get_info ().type == ARDOUR.PluginType.LV2, "the insert holds the LV2")
local controls, controlCount = propertyControls (insert)
check (controlCount == 42, "Ardour has a control for each of the 42 parameters (" .. controlCount .. ")")
local wrongNormals = {}
for id, value in pairs (defaults) do
	local control = controls[id]
	if control == nil or math.abs (control:normal () - value) > 1e-4 * math.max (1, math.abs (value)) then
		wrongNormals[#wrongNormals + 1] = id
	end
end
check (#wrongNormals == 0, "Ardour's descriptions carry the plug-in's defaults " .. table.concat (wrongNormals, " "))

settle ()
session:save_state ("", false, false, false, false, false)
local saved = savedParameters ()
check (saved ~= nil, "Ardour saved the plug-in's state")
if saved == nil then finish () end
local off = {}
for id, value in pairs (defaults) do
	if saved[id] == nil or math.abs (saved[id] - value) > 1e-4 * math.max (1, math.abs (value)) then
		off[#off + 1] = id .. "=" .. tostring (saved[id])
	end
end
check (#off == 0, "a new instance's values are the defaults " .. table.concat (off, " "))

-- Ardour's own control for a parameter: the value reaches the plug-in and its saved state.
local gainId = "kv_z517_eq3gain_sldr"
controls[gainId]:set_value (6.0, PBD.GroupControlDisposition.NoGroup)
settle ()
session:save_state ("", false, false, false, false, false)
saved = savedParameters () or {}
check (saved[gainId] == 6.0, "a value set through Ardour's control is in the saved state (" .. tostring (saved[gainId]) .. ")")

close_session ()
session = load_session (folder, sessionName)
check (session ~= nil, "the saved session opens again")
if session == nil then finish () end
insert = findPlugin (session)
check (insert ~= nil, "the reopened session holds the plug-in")
settle ()
session:save_state ("", false, false, false, false, false)
saved = savedParameters () or {}
check (saved[gainId] == 6.0, "the value survives saving, closing and reopening (" .. tostring (saved[gainId]) .. ")")
-- Ardour 7 keeps its own copy of a patch property's value, set only by its own controls and never from
-- the plug-in's replies or the description's default: its generic view shows that copy.
local reopened = propertyControls (insert)
print ("ardour-check: note Ardour's generic control for HMB Gain reads " .. tostring (reopened[gainId]:get_value ())
       .. " after reopening (the plug-in holds " .. tostring (saved[gainId]) .. ")")
close_session ()
finish ()
