-- Drives Ardour headless (its Lua session runner, the dummy audio backend) through what a user does
-- with the plug-in, in one of two passes chosen by RELEASE_CHECK_PASS:
--   render: a new session; two stereo tracks fed by the backend's test tones with input monitoring,
--           each with the plug-in set by RELEASE_CHECK_SETTINGS ("index=value ..." in normalised
--           values), the second with an automation lane on parameter RELEASE_CHECK_LANE that steps
--           from its value to 0 at RELEASE_CHECK_LANE_AT seconds. Three armed tracks record, in one
--           take of RELEASE_CHECK_SECONDS from the session's start, the test tones (dry), the first
--           track's output (wet) and the second's (lane). Where the backend has the ports, a
--           six-channel bus with the plug-in on it; the session saved.
--   reopen: the session loaded and saved again under the snapshot name "reopened".
-- RELEASE_CHECK_PLUGIN names the VST3 plug-in (default Velmora); empty, the same session has none,
-- as a measure of Ardour alone.
-- The renders are recorded, not exported: Ardour 7.3's export corrupts its heap now and then in
-- this runner (with no plug-in at all as well), found when the export's writers are freed. The
-- tracks and routes live in the locals of the passes and are collected before the session closes
-- (a route the Lua state still holds would be destroyed after close_session() has freed the
-- session); the engine is stopped before the runner leaves with os.exit, which ends the process
-- without collecting the Lua state (the engine's thread would otherwise run on while the
-- libraries' statics are destroyed).
io.stdout:setvbuf("line")
local folder = assert(os.getenv("RELEASE_CHECK_SESSION"), "RELEASE_CHECK_SESSION is not set")
local pass = assert(os.getenv("RELEASE_CHECK_PASS"), "RELEASE_CHECK_PASS is not set")
local plugin_name = os.getenv("RELEASE_CHECK_PLUGIN") or "Velmora"
local settings = os.getenv("RELEASE_CHECK_SETTINGS") or ""
local lane_parameter = tonumber(os.getenv("RELEASE_CHECK_LANE") or "0")
local lane_at = tonumber(os.getenv("RELEASE_CHECK_LANE_AT") or "2")
local seconds = tonumber(os.getenv("RELEASE_CHECK_SECONDS") or "4")
local rate = 48000

local function check(condition, message)
	if not condition then
		print("release-check: " .. message)
		io.stdout:flush()
		os.exit(1)
	end
end

-- A stereo track named NAME whose inputs are the ports SOURCES alone. Its inputs are not connected
-- by the session (which would connect them to the capture ports on a thread of its own, at a
-- time of its own).
local function new_track(session, name, sources)
	local track = session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false):front()
	for channel = 0, 1 do
		check(track:input():audio(channel):connect(sources[channel + 1]) == 0,
			sources[channel + 1] .. " did not connect to " .. name)
	end
	return track
end

local function output_ports(route)
	return { route:output():audio(0):name(), route:output():audio(1):name() }
end

-- The plug-in on ROUTE; none when RELEASE_CHECK_PLUGIN is empty (Ardour alone, as a measure of it).
local function add_plugin(session, route)
	if plugin_name == "" then
		return nil
	end
	local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
	check(not plugin:isnil(), "Ardour does not know the VST3 plug-in " .. plugin_name .. " (was it scanned?)")
	check(route:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not added to " .. route:name())
	return plugin
end

-- The plug-in on ROUTE, with the settings.
local function add_set_plugin(session, route)
	local plugin = add_plugin(session, route)
	if plugin == nil then
		return nil
	end
	for index, value in string.gmatch(settings, "(%d+)=([%d.]+)") do
		check(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)),
			"parameter " .. index .. " could not be set")
	end
	return plugin
end

-- The lane on the plug-in: the parameter's value until lane_at, 0 from there on, played back.
local function add_lane(plugin)
	if plugin == nil then
		return nil
	end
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
	local insert = plugin:to_insert()
	local port = insert:plugin(0):nth_parameter(lane_parameter, true)
	local control = insert:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
	check(not control:isnil(), "parameter " .. lane_parameter .. " has no automation control")
	control:set_automation_state(ARDOUR.AutoState.Play)
	return { plugin = plugin, control = control, list = control_list, value = value }
end

-- Waits, in steps of 10 ms, up to SECONDS for CONDITION.
local function wait_for(condition, seconds)
	for _ = 1, seconds * 100 do
		if condition() then
			return true
		end
		ARDOUR.LuaAPI.usleep(10000)
	end
	return condition()
end

local function render()
	local session = create_session(folder, "release-check", rate)
	check(session ~= nil, "no session at " .. folder)
	-- Takes are written as 32-bit float WAV files, one a channel.
	session:cfg():set_native_file_header_format(ARDOUR.HeaderFormat.WAVE)
	session:cfg():set_native_file_data_format(ARDOUR.SampleFormat.Float)

	local tones = { "system:capture_1", "system:capture_2" }
	local track = new_track(session, "Velmora", tones)
	local lane_track = new_track(session, "Velmora lane", tones)
	for _, t in ipairs({ track, lane_track }) do
		t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	end
	local plugin = add_set_plugin(session, track)
	if plugin ~= nil then
		local insert = plugin:to_insert()
		print("release-check: plug-in streams " .. insert:input_streams():n_audio() .. " in, "
			.. insert:output_streams():n_audio() .. " out")
	end
	local lane = add_lane(add_set_plugin(session, lane_track))

	local recorders = {
		new_track(session, "dry", tones),
		new_track(session, "wet", output_ports(track)),
		new_track(session, "lane", output_ports(lane_track)),
	}
	for _, recorder in ipairs(recorders) do
		recorder:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
	end
	session:maybe_enable_record(false)
	session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	check(wait_for(function() return session:transport_sample() >= rate * seconds end, seconds + 20),
		"the transport did not reach " .. seconds .. " s")
	session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	-- The take is done when each armed track has its region.
	check(wait_for(function()
		for _, recorder in ipairs(recorders) do
			if recorder:playlist():n_regions() == 0 then
				return false
			end
		end
		return not session:transport_rolling()
	end, 20), "the take did not end with a region on each recording track")
	-- The lane is left and its list emptied, so that the plug-in's state saved is the one it holds
	-- and not the lane's value wherever the session is loaded.
	if lane ~= nil then
		lane.control:set_automation_state(ARDOUR.AutoState.Off)
		lane.list:clear_list()
		ARDOUR.LuaAPI.set_processor_param(lane.plugin, lane_parameter, lane.value)
	end
	for _, recorder in ipairs(recorders) do
		recorder:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
		print("release-check: recorded " .. recorder:name() .. ", " .. recorder:playlist():n_regions() .. " region")
	end
	session:disable_record(false, false)

	-- A surround bus: six channels in and out, as the dummy backend's eight ports allow.
	local surround = nil
	if os.getenv("RELEASE_CHECK_SURROUND") ~= "0" then
		local buses = session:new_audio_route(6, 6, nil, 1, "Surround", ARDOUR.PresentationInfo.Flag.AudioBus,
			ARDOUR.PresentationInfo.max_order)
		surround = add_plugin(session, buses:front())
	end
	if surround ~= nil then
		local streams = surround:to_insert():output_streams():n_audio()
		print("release-check: surround bus plug-in streams " .. surround:to_insert():input_streams():n_audio()
			.. " in, " .. streams .. " out")
		check(streams == 6, "the plug-in on the six-channel bus has " .. streams .. " outputs")
	end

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
AudioEngine:stop(false)
print("release-check: " .. pass .. " done")
io.stdout:flush()
os.exit(0)
