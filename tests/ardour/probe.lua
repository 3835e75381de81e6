ardour {
	["type"]    = "dsp",
	name        = "Trivanta Check Probe",
	category    = "Utility",
	license     = "MIT",
	description = [[Placed right after Trivanta, passes the audio through and notes every cycle Ardour runs it for: engine freewheeling or not, transport moving, rolling, cycle length and the peak it passed, cycles alike counted together. Ardour's Lua DSP scripts cannot write files, so it writes its notes into channel 1 (channel 2 silent) from the first rolling cycle in the last eighth of a second of the session range on: the marker 12345, 54321, the track's playback latency, the number of cycles not noted, the number of runs, then per run freewheeling, moving, rolling, cycle length, cycles and peak.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local MAX_RUNS = 24
local runs = {}
local dropped = 0  -- cycles past MAX_RUNS runs, which the notes would miss
local last = nil
local notes = nil
local written = 0

function dsp_run (ins, outs, n_samples)
	for c = 1, 2 do
		ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
	end
	local freewheel = Session:engine ():freewheeling () and 1 or 0
	local moving = Session:transport_speed () ~= 0 and 1 or 0
	local rolling = Session:transport_rolling () and 1 or 0
	local peak = math.max (ARDOUR.DSP.compute_peak (ins[1], n_samples, 0), ARDOUR.DSP.compute_peak (ins[2], n_samples, 0))

	if notes == nil then
		if last and last[1] == freewheel and last[2] == moving and last[3] == rolling and last[4] == n_samples then
			last[5] = last[5] + 1
			last[6] = math.max (last[6], peak)
		elseif #runs < MAX_RUNS then
			last = { freewheel, moving, rolling, n_samples, 1, peak }
			runs[#runs + 1] = last
		else
			dropped = dropped + 1
		end
		if rolling == 1 and Session:transport_sample () >= Session:current_end_sample () - Session:nominal_sample_rate () / 8 then
			-- Ardour plays the track this long before the transport rolls: the programme
			-- reaches Trivanta that many samples before the first rolling cycle.
			notes = { 12345, 54321, self:route ():playback_latency (false), dropped, #runs }
			for _, run in ipairs (runs) do
				for _, value in ipairs (run) do
					notes[#notes + 1] = value
				end
			end
		end
	end

	if notes ~= nil then
		local left, right = outs[1]:array (), outs[2]:array ()
		for s = 1, n_samples do
			written = written + 1
			left[s] = notes[written] or 0
			right[s] = 0
		end
	end
end
