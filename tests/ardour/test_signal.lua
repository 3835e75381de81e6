ardour {
	["type"]    = "dsp",
	name        = "Trivanta Check Signal",
	category    = "Utility",
	license     = "MIT",
	description = [[Stereo programme for the Ardour check: a slow sine sweep under alternating low thumps and noise bursts. Every sample follows from its index alone, so the signal does not depend on how the host cuts it into cycles.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000
local index = 0

function dsp_init (sample_rate)
	rate = sample_rate
end

-- A small integer hash of the sample index: noise that is the same on every run.
local function noise (n)
	local x = (n * 1103515245 + 12345) % 2147483648
	x = (x * 1103515245 + 12345) % 2147483648
	return x / 1073741824.0 - 1.0
end

function dsp_run (ins, outs, n_samples)
	local left, right = {}, {}
	for s = 1, n_samples do
		local t = index / rate
		-- Sweep 40 Hz to 10 kHz over four seconds, at -18 dBFS.
		local sweep = 0.125 * math.sin (2 * math.pi * 40 * 4 / math.log (250) * (math.exp (t / 4 * math.log (250)) - 1))
		-- A hit every 250 ms: thumps and noise bursts in turn, loud enough to compress.
		local beat = math.floor (t / 0.25)
		local since = t - beat * 0.25
		local hit
		if beat % 2 == 0 then
			hit = 0.8 * math.sin (2 * math.pi * 70 * since) * math.exp (-since / 0.08)
		else
			hit = 0.5 * noise (index) * math.exp (-since / 0.04)
		end
		left[s] = sweep + hit
		right[s] = 0.7 * sweep + 0.9 * hit
		index = index + 1
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
