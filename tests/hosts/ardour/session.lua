-- One step of Quillanthorpe's Ardour check, run by ardour-check.sh through
-- Ardour's headless Lua session tool:  ardour7-lua session.lua
--
-- Environment:
--   CHECK_MODE     input  - a track with the test generator only: exports what
--                           the plug-in is fed
--                  setup  - a new session: the generator, then the plug-in;
--                           lists the parameters, sets some, automates Ghosts,
--                           exports and saves
--                  reopen - loads the saved session, lists the values it
--                           restored and exports again
--                  presets - a new session with the plug-in: lists the presets
--                           Ardour finds for it, loads each one in CHECK_PRESETS
--                           (labels separated by ";") and lists the values it
--                           gives, then exports with the last one loaded
--   CHECK_FORMAT   LV2, VST3 or VST2
--   CHECK_SESSION  session folder;  CHECK_OUT  export folder;  CHECK_NAME  file name
--   CHECK_PERIOD   the engine's block size;  CHECK_FRAMES  length of the export
--   CHECK_CHANNELS the track's channels (default 2)
--   CHECK_STEPS    "27075,70325": Ghosts goes to 0 at the first sample, back
--                  to 1 at the second
--
-- Ardour 7.3 runs one export per process here: a second simple_export in one
-- process corrupts its heap. The last line a step prints is "check: done",
-- after its save and export; ardour-check.sh looks for it.
io.stdout:setvbuf ("no")

local mode = assert (os.getenv ("CHECK_MODE"), "CHECK_MODE")
local format = os.getenv ("CHECK_FORMAT") or "LV2"
local sessionDir = assert (os.getenv ("CHECK_SESSION"), "CHECK_SESSION")
local outDir = assert (os.getenv ("CHECK_OUT"), "CHECK_OUT")
local name = assert (os.getenv ("CHECK_NAME"), "CHECK_NAME")
local period = tonumber (os.getenv ("CHECK_PERIOD") or "1024")
local channels = tonumber (os.getenv ("CHECK_CHANNELS") or "2")
local frames = tonumber (os.getenv ("CHECK_FRAMES") or "96000")

local generator = "Quillanthorpe Check Hits"
local exportPreset = "7280fcfc-f69f-4120-9e1b-b66fc5c30d33"   -- float-wav.preset
local pluginTypes = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3, VST2 = ARDOUR.PluginType.LXVST }

-- The values set up: in the parameter's own units for LV2, normalised 0..1
-- for VST 2 and VST 3. Each pair is exact in float on both sides.
local settings = {
    { label = "Trim",      real = -3,    normalised = 0.375 },
    { label = "Threshold", real = -20,   normalised = 0.75 },
    { label = "Release",   real = 63.25, normalised = 0.25 },
    { label = "Boost",     real = 3,     normalised = 0.125 },
}

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (period)

-- The plug-in's input controls: { n = index for LuaAPI's processor calls, id = parameter id, d = descriptor }.
-- A VST 2 plug-in answers every nth_parameter call, so the loop stops at parameter_count.
local function controls (plugin)
    local list = {}
    for n = 0, plugin:parameter_count () - 1 do
        local id, ok = plugin:nth_parameter (n, false)
        if not ok[2] then break end
        if plugin:parameter_is_input (id) then
            local _, d = plugin:get_parameter_descriptor (id, ARDOUR.ParameterDescriptor ())
            list[#list + 1] = { n = n, id = id, d = d[2] }
        end
    end
    return list
end

local function find (list, label)
    for _, c in ipairs (list) do
        if c.d.label == label then return c end
    end
    error ("no parameter " .. label)
end

local function printParameters (list)
    for _, c in ipairs (list) do
        print (string.format ("param %s lower=%.9g upper=%.9g normal=%.9g toggled=%s",
            c.d.label, c.d.lower, c.d.upper, c.d.normal, tostring (c.d.toggled)))
    end
end

local function printValues (insert, list)
    for _, c in ipairs (list) do
        print (string.format ("value %s %.9g", c.d.label, ARDOUR.LuaAPI.get_processor_param (insert, c.n, true)))
    end
end

local function set (insert, list, s)
    local value = format == "LV2" and s.real or s.normalised
    -- set_processor_param refuses a value outside the range without saying so: checked here.
    assert (ARDOUR.LuaAPI.set_processor_param (insert, find (list, s.label).n, value), "cannot set " .. s.label)
end

-- Ghosts steps to 0 at the first sample of CHECK_STEPS and back to 1 at the
-- second. The list is linear, as Ardour makes it, with each step drawn as a
-- ramp over the `lead` samples before it: Ardour cuts its LV2 and VST 2
-- blocks at every point and gives each part the value at its start, and
-- sends VST 3 the points at their offsets, so every format gets the old
-- value up to the step and the new one from it.
-- (A discrete list would step without a lead, but Ardour 7.3 cuts the LV2
-- and VST 2 block at a falling step and still hands the part after it the
-- old value, up to the next block; and it drops a point 1 sample before
-- the next one.)
local function automateGhosts (insert, list)
    local steps = {}
    for s in (os.getenv ("CHECK_STEPS") or "27075,70325"):gmatch ("%d+") do steps[#steps + 1] = tonumber (s) end
    local lead = 25
    local points = { { 0, 1 }, { steps[1] - lead, 1 }, { steps[1], 0 }, { steps[2] - lead, 0 }, { steps[2], 1 } }
    local ghosts = find (list, "Ghosts")
    local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, ghosts.id)
    local control = insert:to_automatable ():automation_control (parameter, false)
    local events = control:alist ():list ()
    events:clear_list ()
    for _, point in ipairs (points) do
        events:add (Temporal.timepos_t (point[1]), point[2], false, false)
    end
    control:set_automation_state (ARDOUR.AutoState.Play)
    -- The list keeps its points in musical time (1920 ticks a beat, at
    -- 120 bpm 12.5 samples a tick): a point lands on its sample only on
    -- that grid.
    local k = 0
    for e in events:events ():iter () do
        k = k + 1
        print (string.format ("automation Ghosts at %d: %.9g", e.when:samples (), e.value))
        assert (points[k] and e.when:samples () == points[k][1] and e.value == points[k][2],
            "the Ghosts automation does not hold the points given")
    end
    assert (k == #points, "the Ghosts automation holds " .. k .. " points")
end

-- The export is each step's last action. Its object is returned, still
-- referenced, after "check: done": Ardour 7.3 often crashes when Lua's
-- garbage collector frees it.
local function export ()
    ARDOUR.LuaAPI.usleep (100000)
    local e = Session:simple_export ()
    e:set_name (name)
    e:set_folder (outDir)
    e:set_range (0, frames)
    assert (e:set_preset (exportPreset), "export preset not found")
    assert (e:run_export (), "export failed")
    print ("check: exported " .. name)
    print ("check: done")
    return e
end

local function newTrack ()
    assert (create_session (sessionDir, "check", 48000), "cannot create the session")
    local track = Session:new_audio_track (channels, channels, nil, 1, "drums", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, false, false):front ()
    if channels == 1 then
        -- A mono track, its one channel straight to the master's left: the
        -- export's left channel is then the track's own output.
        track:panner_shell ():set_bypassed (true)
    end
    local source = ARDOUR.LuaAPI.new_luaproc (Session, generator)
    assert (not source:isnil (), generator .. " is not installed")
    assert (track:add_processor_by_index (source, 0, nil, true) == 0, "cannot add the generator")
    return track
end

local function theInsert (track)
    for i = 0, 8 do
        local p = track:nth_plugin (i)
        if p:isnil () then break end
        if p:name () == "Quillanthorpe" then return p end
    end
    error ("Quillanthorpe is not on the track")
end

local steps = {
    input = function ()
        newTrack ()
        return export ()
    end,

    setup = function ()
        local track = newTrack ()
        local insert = ARDOUR.LuaAPI.new_plugin (Session, "Quillanthorpe", pluginTypes[format], "")
        assert (not insert:isnil (), "Ardour does not find Quillanthorpe as " .. format)
        assert (track:add_processor_by_index (insert, 1, nil, true) == 0, "cannot add the plug-in")
        local list = controls (insert:to_insert ():plugin (0))
        printParameters (list)
        print ("latency", insert:to_insert ():signal_latency ())
        local pi = insert:to_insert ()
        print ("streams in", pi:input_streams ():n_audio (), "plug-in in", pi:natural_input_streams ():n_audio (),
            "out", pi:output_streams ():n_audio (), "plug-in out", pi:natural_output_streams ():n_audio ())
        print ("input map", pi:input_map (0):get (ARDOUR.DataType ("audio"), 0), pi:input_map (0):get (ARDOUR.DataType ("audio"), 1))
        print ("output map", pi:output_map (0):get (ARDOUR.DataType ("audio"), 0), pi:output_map (0):get (ARDOUR.DataType ("audio"), 1))
        for _, s in ipairs (settings) do set (insert, list, s) end
        automateGhosts (insert, list)
        printValues (insert, list)
        assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
        print ("check: saved")
        return export ()
    end,

    presets = function ()
        local track = newTrack ()
        local insert = ARDOUR.LuaAPI.new_plugin (Session, "Quillanthorpe", pluginTypes[format], "")
        assert (not insert:isnil (), "Ardour does not find Quillanthorpe as " .. format)
        assert (track:add_processor_by_index (insert, 1, nil, true) == 0, "cannot add the plug-in")
        local plugin = insert:to_insert ():plugin (0)
        local list = controls (plugin)
        for record in plugin:get_info ():get_presets (false):iter () do
            print ("found preset " .. record.label)
        end
        for label in assert (os.getenv ("CHECK_PRESETS"), "CHECK_PRESETS"):gmatch ("[^;]+") do
            local record = plugin:preset_by_label (label)
            assert (record, "Ardour finds no preset " .. label)
            assert (plugin:load_preset (record), "Ardour cannot load the preset " .. label)
            for _, c in ipairs (list) do
                print (string.format ("preset %s: %s %.9g", label, c.d.label, ARDOUR.LuaAPI.get_processor_param (insert, c.n, true)))
            end
        end
        return export ()
    end,

    reopen = function ()
        assert (load_session (sessionDir, "check"), "cannot load the session")
        print ("block size", Session:get_block_size ())
        local insert = theInsert (Session:route_by_name ("drums"))
        printValues (insert, controls (insert:to_insert ():plugin (0)))
        return export ()
    end,
}

-- Each step runs inside a function, so that no Lua reference to a session
-- object outlives it: Ardour frees a Route that Lua still holds after the
-- Session when the interpreter ends.
assert (steps[mode], "unknown CHECK_MODE " .. mode)
local exporter = steps[mode] ()
exporter = nil
collectgarbage ("collect")
collectgarbage ("collect")
close_session ()
quit ()
