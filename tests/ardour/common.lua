-- Shared by the check's session scripts (loaded with dofile).
local common = {}

local types = { vst3 = ARDOUR.PluginType.VST3, vst2 = ARDOUR.PluginType.LXVST, lv2 = ARDOUR.PluginType.LV2 }

-- A new Trivanta of the given format ("vst3", "vst2", "lv2") added on top of a track.
function common.add_trivanta (session, track, format)
	local proc = ARDOUR.LuaAPI.new_plugin (session, "Trivanta", assert (types[format], "unknown format " .. format), "")
	assert (not proc:isnil (), "Trivanta (" .. format .. ") is not among Ardour's plug-ins")
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert Trivanta")
	return proc
end

-- The controls Ardour shows for a plug-in's parameters, in order, as
-- { label, control }: VST parameters, and LV2 properties (JUCE's LV2 wrapper
-- declares its parameters as patch:writable properties, not control ports).
function common.controls (proc)
	-- Ardour 7.3's Lua bindings do not name PluginPropertyAutomation; it follows PluginAutomation.
	local property = ARDOUR.AutomationType.PluginAutomation + 1
	local automatable = proc:to_automatable ()
	local list = {}
	for parameter in automatable:all_automatable_params ():iter () do
		local kind = parameter:type ()
		if kind == ARDOUR.AutomationType.PluginAutomation or kind == property then
			local control = automatable:automation_control (parameter, false)
			if control:name () ~= "hidden" then
				list[#list + 1] = { label = control:desc ().label, control = control }
			end
		end
	end
	return list
end

return common
