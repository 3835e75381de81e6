ardour {
	["type"]    = "dsp",
	name        = "Trivanta Check Loud Start",
	category    = "Utility",
	license     = "MIT",
	description = [[Stereo programme for the Ardour check that is loud from its very first sample: pink noise at -12 dBFS RMS under a drum hit every 250 ms, the first one on sample 0. Ardour may run the script for a cycle or two before it bounces it; the region then starts a little later in the same stream, just as loud (the check reads it back and measures it).]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000
local index = 0
local seed = { 0x2545F4914F6CDD1D, 0x1D4A6E5C3B2F1807 }
local pink = { { 0, 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0, 0 } }
local scale = 0.1467  -- this pink filter's gain on uniform noise, brought to -12 dBFS RMS

function dsp_init (sample_rate)
	rate = sample_rate
end

-- Uniform noise in [-1, 1) from a 64-bit LCG (Lua's integers wrap).
local function white (c)
	seed[c] = seed[c] * 6364136223846793005 + 1442695040888963407
	return (seed[c] >> 11) / 4503599627370496.0 - 1.0
end

-- Pink noise by Paul Kellet's filter.
local function pinked (c)
	local w, b = white (c), pink[c]
	b[1] = 0.99886 * b[1] + w * 0.0555179
	b[2] = 0.99332 * b[2] + w * 0.0750759
	b[3] = 0.96900 * b[3] + w * 0.1538520
	b[4] = 0.86650 * b[4] + w * 0.3104856
	b[5] = 0.55000 * b[5] + w * 0.5329522
	b[6] = -0.7616 * b[6] - w * 0.0168980
	local p = b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + b[7] + w * 0.5362
	b[7] = w * 0.115926
	return p * scale
end

function dsp_run (ins, outs, n_samples)
	local left, right = {}, {}
	for s = 1, n_samples do
		local t = index / rate
		local beat = math.floor (t / 0.25)
		local since = t - beat * 0.25
		-- Kicks start at their peak (a cosine), snares are a tone under a noise burst.
		local hit
		if beat % 2 == 0 then
			hit = 0.6 * math.cos (2 * math.pi * 60 * since) * math.exp (-since / 0.09)
		else
			hit = (0.25 * math.cos (2 * math.pi * 180 * since) + 0.3 * white (1)) * math.exp (-since / 0.05)
		end
		left[s] = pinked (1) + hit
		right[s] = pinked (2) + 0.9 * hit
		index = index + 1
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
