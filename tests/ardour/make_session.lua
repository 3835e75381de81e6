-- ardour7-lua make_session.lua DIR NAME SECONDS FORMAT [PRESET [LABEL=VALUE;...]]
-- Makes a session with one stereo track holding a generated region and,
-- unless FORMAT is "none", Trivanta on that track with a factory preset loaded
-- right after insertion and then a few parameters set. Prints "session made"
-- worked.
io.stdout:setvbuf ("no")

local dir, name, seconds, format, preset, settings = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5], arg[6]
local rate = 48000
local common = dofile (string.match (debug.getinfo (1, "S").source, "^@(.*/)") .. "common.lua")

local session = assert (create_session (dir, name, rate), "cannot create the session")
-- Regions start and end without fades, so the export is the plug-in's output alone.
session:cfg ():set_use_region_fades (false)

local track = session:new_audio_track (2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
assert (track, "cannot add the track")

-- The region: the check's own generator bounced to a file of the session.
local generator = ARDOUR.LuaAPI.new_luaproc (session, "Trivanta Check Signal")
assert (not generator:isnil (), "the signal generator script was not found")
track:add_processor_by_index (generator, 0, nil, true)
local region = track:bounce_range (0, seconds * rate, ARDOUR.InterThreadInfo (), generator, true, "signal")
assert (not region:isnil (), "bouncing the signal failed")
track:remove_processor (generator, nil, true)
local audio = region:to_audioregion ()
audio:set_fade_in_active (false)
audio:set_fade_out_active (false)
track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
for c = 0, audio:n_channels () - 1 do
	print ("source", region:source (c):to_filesource ():path ())
end


if format ~= "none" then
	local proc = common.add_trivanta (session, track, format)
	local plugin = proc:to_insert ():plugin (0)

	-- At once, as a user picking a preset in the plug-in's menu right after adding it.
	local record = plugin:preset_by_label (preset)
	assert (record and record.valid, "no preset '" .. preset .. "'")
	print ("load_preset", preset, plugin:load_preset (record))
	-- The plug-in tells the host the program's values from its message
	-- thread shortly after; an edit sent before that arrives (VST3 hosts
	-- hand edits over in the next cycle) can be overwritten by the program's
	-- value. A user's edit comes later than that.
	ARDOUR.LuaAPI.usleep (1000000)

	local controls = {}
	for _, entry in ipairs (common.controls (proc)) do
		controls[entry.label] = entry.control
	end
	for label, value in string.gmatch (settings or "", "([^;=]+)=([^;]+)") do
		local control = assert (controls[label], "no parameter '" .. label .. "'")
		control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
		print ("set", label, value)
	end
	-- LV2 hosts hand property changes to the plug-in in the next process
	-- cycles; let a few pass before the plug-in is asked for its state.
	ARDOUR.LuaAPI.usleep (500000)
end

-- The export covers the session range: exactly the region.
print ("range", session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (seconds * rate)))
assert (session:save_state ("", false, false, false, false, false) == 0, "saving failed")
close_session ()
print ("session made")
