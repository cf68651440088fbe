-- Drives Ardour headless (its Lua session runner, the dummy audio backend) through what a user does
-- with the plug-in, in one of two passes chosen by RELEASE_CHECK_PASS:
--   render: a new session; a stereo track fed by the backend's test tones with input monitoring,
--           the plug-in on it with the settings of RELEASE_CHECK_SETTINGS ("index=value ..." in
--           normalised values); the track exported with the plug-in deactivated (dry.wav), active
--           (wet.wav) and with an automation lane on parameter RELEASE_CHECK_LANE that steps from
--           its value to 0 at RELEASE_CHECK_LANE_AT seconds (lane.wav); where the backend has the
--           ports, a six-channel bus with the plug-in on it; the session saved.
--   reopen: the session loaded and saved again under the snapshot name "reopened".
-- Ardour's runner crashes at random in its own teardown when driven the plain way (with no plug-in
-- as well): a track or IO that the Lua state still holds when close_session() has freed the session
-- is destroyed at the runner's exit and writes into the freed session, and destroying an export
-- handle (its ExportProfileManager) frees its format list twice now and then, whenever the Lua
-- collector gets to it. So the tracks and routes live in the locals of the passes and are collected
-- before the session closes; the export handles are kept to the end, and the runner leaves with
-- os.exit, which ends the process without collecting the Lua state.
kept_exports = {}
io.stdout:setvbuf("line")
local folder = assert(os.getenv("RELEASE_CHECK_SESSION"), "RELEASE_CHECK_SESSION is not set")
local pass = assert(os.getenv("RELEASE_CHECK_PASS"), "RELEASE_CHECK_PASS is not set")
local plugin_name = os.getenv("RELEASE_CHECK_PLUGIN") or "Velmora"
local settings = os.getenv("RELEASE_CHECK_SETTINGS") or ""
local lane_parameter = tonumber(os.getenv("RELEASE_CHECK_LANE") or "0")
local lane_at = tonumber(os.getenv("RELEASE_CHECK_LANE_AT") or "2")
local seconds = tonumber(os.getenv("RELEASE_CHECK_SECONDS") or "4")
local rate = 48000
-- Ardour's shipped "WAV @ session-rate" export preset.
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348"

local function check(condition, message)
	if not condition then
		print("release-check: " .. message)
		io.stdout:flush()
		os.exit(1)
	end
end

local function export(session, name)
	local job = session:simple_export()
	table.insert(kept_exports, job)
	job:set_name(name)
	job:set_folder(folder .. "/export")
	job:set_range(0, rate * seconds)
	check(job:set_preset(wav_preset), "Ardour has no export preset " .. wav_preset)
	check(job:run_export(), "the export of " .. name .. " failed")
	print("release-check: exported " .. name)
end

local function add_plugin(session, route)
	local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
	check(not plugin:isnil(), "Ardour does not know the VST3 plug-in " .. plugin_name .. " (was it scanned?)")
	check(route:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not added to " .. route:name())
	return plugin
end

local function render()
	local session = create_session(folder, "release-check", rate)
	check(session ~= nil, "no session at " .. folder)

	local tracks = session:new_audio_track(2, 2, nil, 1, "Velmora", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local track = tracks:front()
	track:input():disconnect_all(nil)
	check(track:input():audio(0):connect("system:capture_1") == 0, "capture_1 did not connect")
	check(track:input():audio(1):connect("system:capture_2") == 0, "capture_2 did not connect")
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

	local plugin = add_plugin(session, track)
	for index, value in string.gmatch(settings, "(%d+)=([%d.]+)") do
		check(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)),
			"parameter " .. index .. " could not be set")
	end
	local insert = plugin:to_insert()
	print("release-check: plug-in streams " .. insert:input_streams():n_audio() .. " in, "
		.. insert:output_streams():n_audio() .. " out")

	plugin:deactivate()
	export(session, "dry")
	plugin:activate()
	export(session, "wet")

	-- The lane: the parameter's value until lane_at, 0 from there on, played back.
	local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation(plugin, lane_parameter)
	check(not list:isnil(), "parameter " .. lane_parameter .. " has no automation list")
	local value = ARDOUR.LuaAPI.get_processor_param(plugin, lane_parameter)
	print("release-check: lane on parameter " .. lane_parameter .. " from " .. value .. " to " .. descriptor.lower
		.. " (range " .. descriptor.lower .. " to " .. descriptor.upper .. ")")
	-- The list interpolates between its points, keeps them in the session's beat time (1920 ticks
	-- a beat) and adds no point of the value of the one before it: the value is held to 10 ms
	-- before the step by a point a millionth below it.
	local step = math.floor(lane_at * rate)
	control_list:add(Temporal.timepos_t(0), value, false, true)
	control_list:add(Temporal.timepos_t(step - rate // 100), value - 1e-6, false, false)
	control_list:add(Temporal.timepos_t(step), descriptor.lower, false, false)
	for event in control_list:events():iter() do
		print("release-check: lane point " .. event.when:str() .. " " .. event.value)
	end
	local port = insert:plugin(0):nth_parameter(lane_parameter, true)
	local control = insert:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
	check(not control:isnil(), "parameter " .. lane_parameter .. " has no automation control")
	control:set_automation_state(ARDOUR.AutoState.Play)
	export(session, "lane")
	control:set_automation_state(ARDOUR.AutoState.Off)
	control_list:clear_list()
	ARDOUR.LuaAPI.set_processor_param(plugin, lane_parameter, value)

	-- A surround bus: six channels in and out, as the dummy backend's eight ports allow.
	if os.getenv("RELEASE_CHECK_SURROUND") == "0" then
		check(session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
		return
	end
	local buses = session:new_audio_route(6, 6, nil, 1, "Surround", ARDOUR.PresentationInfo.Flag.AudioBus,
		ARDOUR.PresentationInfo.max_order)
	local bus = buses:front()
	local surround = add_plugin(session, bus)
	local streams = surround:to_insert():output_streams():n_audio()
	print("release-check: surround bus plug-in streams " .. surround:to_insert():input_streams():n_audio()
		.. " in, " .. streams .. " out")
	check(streams == 6, "the plug-in on the six-channel bus has " .. streams .. " outputs")

	check(session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
end

local function reopen()
	local session = load_session(folder, "release-check")
	check(session ~= nil, "the session at " .. folder .. " did not load")
	check(session:save_state("reopened", false, false, false, false, false) == 0, "the reopened session was not saved")
end

AudioEngine:set_backend("None (Dummy)", "", "")
-- One sine a third of an octave above the one before on each capture port, from 1 kHz.
AudioEngine:set_device_name("Sine Wave 1K, 1/3 Oct")
AudioEngine:set_sample_rate(rate)
AudioEngine:set_buffer_size(512)
check(AudioEngine:start(false) == 0, "the dummy audio engine did not start")

if pass == "render" then
	render()
elseif pass == "reopen" then
	reopen()
else
	check(false, "unknown pass " .. pass)
end
collectgarbage()
collectgarbage()
close_session()
print("release-check: " .. pass .. " done")
io.stdout:flush()
os.exit(0)
