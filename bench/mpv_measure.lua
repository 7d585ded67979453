-- Loaded into the mpv program by bench/run.sh (--script): measures mpv the
-- way bench_playback measures the app. From the moment the file has loaded
-- to its end (keep-open), prints on standard output
--   cpu_ms=.. wall_ms=.. peak_rss_mb=.. frame_drops=.. decoder_drops=.. hwdec=..
-- from the process's own /proc/self counters, and quits.

local function cpu_ms()
    local f = io.open("/proc/self/stat", "r")
    if not f then return -1 end
    local line = f:read("*l")
    f:close()
    local rest = line:sub(line:find("%)[^%)]*$") + 2)
    local fields = {}
    for field in rest:gmatch("%S+") do fields[#fields + 1] = field end
    -- utime and stime are fields 14 and 15; the list starts at field 3.
    -- Linux reports them in USER_HZ, which is 100.
    return (tonumber(fields[12]) + tonumber(fields[13])) * 10
end

local function peak_rss_mb()
    for line in io.lines("/proc/self/status") do
        local kb = line:match("^VmHWM:%s+(%d+)")
        if kb then return tonumber(kb) / 1024 end
    end
    return -1
end

local cpu_start, wall_start, done = nil, nil, false

mp.register_event("file-loaded", function()
    cpu_start = cpu_ms()
    wall_start = mp.get_time()
end)

mp.observe_property("eof-reached", "bool", function(_, ended)
    if not ended or done or not cpu_start then return end
    done = true
    io.stdout:write(string.format(
        "cpu_ms=%d wall_ms=%d peak_rss_mb=%.1f frame_drops=%s decoder_drops=%s hwdec=%s\n",
        cpu_ms() - cpu_start, math.floor((mp.get_time() - wall_start) * 1000), peak_rss_mb(),
        mp.get_property("frame-drop-count", "?"), mp.get_property("decoder-frame-drop-count", "?"),
        mp.get_property("hwdec-current", "?")))
    io.stdout:flush()
    mp.command("quit")
end)
