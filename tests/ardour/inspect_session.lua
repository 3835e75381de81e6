-- ardour7-lua inspect_session.lua DIR NAME FORMAT
-- Reopens a session and prints every value Ardour shows for Trivanta's
-- parameters ("value reopened INDEX LABEL<TAB>VALUE") and the preset it names;
-- saves the session again (so the next export plays Ardour's own second
-- generation of the state), then prints the values of a fresh instance on a
-- scratch track that is not saved. Prints "session inspected" when everything
-- worked.
io.stdout:setvbuf ("no")

local dir, name, format = arg[1], arg[2], arg[3]
local common = dofile (string.match (debug.getinfo (1, "S").source, "^@(.*/)") .. "common.lua")

local function print_values (what, proc)
	for i, entry in ipairs (common.controls (proc)) do
		print (string.format ("value %s %d %s\t%.9g", what, i, entry.label, entry.control:get_value ()))
	end
end

local session = assert (load_session (dir, name), "cannot open the session")
local track = assert (session:route_by_name ("Signal"), "no track 'Signal'")
local proc = track:nth_plugin (0)
assert (not proc:isnil (), "Trivanta is gone from the track")
local preset = proc:to_insert ():plugin (0):last_preset ()
print ("preset", preset.valid and preset.label or "")
print_values ("reopened", proc)
assert (session:save_state ("", false, false, false, false, false) == 0, "saving failed")

local scratch = session:new_audio_track (2, 2, nil, 1, "Scratch", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
print_values ("fresh", common.add_trivanta (session, scratch, format))

close_session ()
print ("session inspected")
