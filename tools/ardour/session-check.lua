-- Runs inside ardour7-lua (headless Ardour). Puts Vantor v2 on one track that
-- monitors the Dummy backend's sine input, beside a track without it, checks
-- both meter the same level, saves, reloads and finds the plug-in again.
-- Arguments arrive through the environment: VANTOR_SESSION_DIR.

local dir = os.getenv ("VANTOR_SESSION_DIR")
local name = "vantor-check"
local pluginName = "Vantor v2"

local function fail (why)
    print ("FAIL: " .. why)
    os.exit (1)
end

local function peaks (track)
    local m = track:peak_meter ()
    return m:meter_level (0, ARDOUR.MeterType.MeterPeak), m:meter_level (1, ARDOUR.MeterType.MeterPeak)
end

local function findTrack (session, wanted)
    for r in session:get_routes ():iter () do
        if r:name () == wanted then return r:to_track () end
    end
    return nil
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then fail ("no Dummy backend") end
backend:set_device_name ("Sine Wave")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)

local session = create_session (dir, name, 48000)
if not session then fail ("could not create a session in " .. dir) end

local tracks = {}
for _, trackName in ipairs ({ "With Vantor", "Without" }) do
    local tl = session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
    local t = tl:front ()
    t:input ():audio (0):connect ("system:capture_1")
    t:input ():audio (1):connect ("system:capture_2")
    t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    tracks[trackName] = t
end

local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginName, ARDOUR.PluginType.VST3, "")
if plugin:isnil () then fail ("Ardour could not instantiate " .. pluginName .. " (VST3)") end
if not tracks["With Vantor"]:add_processor_by_index (plugin, 0, nil, true) then fail ("could not insert the plug-in") end

ARDOUR.LuaAPI.usleep (1500000)

-- The meters fall back between peaks and a busy machine can make one read
-- land between them: the highest of several reads is the track's level.
local withL, withR, withoutL, withoutR = -200, -200, -200, -200
for _ = 1, 5 do
    local a, b = peaks (tracks["With Vantor"])
    local c, d = peaks (tracks["Without"])
    withL, withR = math.max (withL, a), math.max (withR, b)
    withoutL, withoutR = math.max (withoutL, c), math.max (withoutR, d)
    ARDOUR.LuaAPI.usleep (200000)
end
print (string.format ("peak with plug-in: %.3f / %.3f dBFS, without: %.3f / %.3f dBFS", withL, withR, withoutL, withoutR))

if withoutL < -60 then fail ("no signal reached the reference track") end
if math.abs (withL - withoutL) > 0.01 or math.abs (withR - withoutR) > 0.01 then
    fail ("the track with the plug-in meters differently from the one without")
end

if session:save_state ("", false, false, false, false, false) ~= 0 then fail ("saving the session failed") end
close_session ()

session = load_session (dir, name)
if not session then fail ("could not reload the session") end

local reloaded = findTrack (session, "With Vantor")
if not reloaded then fail ("track missing after reload") end

local proc = reloaded:nth_plugin (0)
if proc:isnil () then fail ("plug-in missing after reload") end
local insert = proc:to_insert ()
if insert:isnil () or insert:plugin (0):name () ~= pluginName then fail ("the reloaded plug-in is not " .. pluginName) end
if not proc:active () then fail ("the reloaded plug-in is inactive") end

print ("ok: " .. pluginName .. " found on reload, active")

-- A snapshot of the reloaded session lets the caller compare the plug-in's
-- state chunk before and after the round trip.
if session:save_state ("reloaded", false, false, false, false, false) ~= 0 then fail ("saving the reloaded session failed") end
close_session ()
print ("1 passed, 0 failed")
