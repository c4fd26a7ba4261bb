#!/usr/bin/env bash
# Installs what the benchmarks need, builds them (RelWithDebInfo, in build-bench), runs every
# benchmark on a private Xvfb with openbox, and writes docs/benchmarks.md: how to run them,
# what each compares, and this run's figures with their baselines and ratios.
# Usage: tools/run-benchmarks.sh   (about 7 minutes on 2 cores, most of it spent on purpose:
# the spins and the memory runs last as long as they last)
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$self")/.."
build=build-bench

# Second half, on the private display: every benchmark, each writing its section.
if [ "${1:-}" = --on-display ]; then
  sections=$2
  run() { # section-file binary [args...]
    local section=$1
    shift
    echo "== $(basename "$1") ${*:2}" >&2
    TAVRIX_BENCH_REPORT="$sections/$section.md" "$@" >"$sections/$section.log" 2>&1 || {
      cat "$sections/$section.log" >&2
      echo "run-benchmarks: $(basename "$1") failed" >&2
      exit 1
    }
  }
  # Start-up first, while the machine is as quiet as it will be.
  run 10-startup "$build/bench/process/process_bench" startup --rounds 15 --runs 3
  run 15-compiles "$build/bench/process/process_bench" compiles --rounds 5
  run 20-costs "$build/bench/process/process_bench" costs --rounds 15
  run 30-spin "$build/bench/process/process_bench" spin --rounds 3 --seconds 5
  run 40-tick "$build/bench/platform/tick_bench"
  run 50-frame "$build/bench/viewform/demo_frame_bench"
  run 55-overlay "$build/bench/imgui/overlay_bench"
  run 60-texture "$build/bench/texture/texture_bench"
  run 70-soak "$build/bench/process/process_bench" soak --seconds 60
  run 75-headless "$build/bench/process/process_bench" headless --rounds 15
  run 80-storms "$build/bench/memory/storm_bench" --storms 10 --softpipe-storms 1
  run 90-mesh-load "$build/bench/mesh/mesh_library_bench"
  run 95-mesh-draw "$build/bench/mesh/mesh_draw_bench"
  exit 0
fi

started=$SECONDS
tools/install-deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=OFF \
  -DTAVRIX_BUILD_BENCH=ON -DTAVRIX_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$SECONDS

sections=$(mktemp -d)
trap 'rm -rf "$sections"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
tools/with-xvfb.sh "$self" --on-display "$sections"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# A Debian package's upstream version, without epoch and revision.
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null | sed 's/^[0-9]*://; s/-[^-]*$//' || echo "?"; }
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
memory=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
revision=$(git rev-parse --short HEAD 2>/dev/null || echo "?")
[ -n "$(git status --porcelain 2>/dev/null)" ] && revision="$revision with local changes"
minutes=$(awk -v s=$((SECONDS - started)) 'BEGIN { printf "%.1f", s / 60 }')
build_minutes=$(awk -v s=$((built - started)) 'BEGIN { printf "%.1f", s / 60 }')

doc=docs/benchmarks.md
{
  cat <<'EOF'
# Benchmarks

This file is written by `tools/run-benchmarks.sh`: the figures below are those of its last run.
Every figure stands beside its baseline, measured in the same run, and their ratio. Speed and
memory are measured here, never asserted by tests.

## Run them

    tools/run-benchmarks.sh

It installs what it needs (`tools/install-deps.sh bench`: the demo's packages, Google Benchmark,
freeglut and openbox), builds in `build-bench` (RelWithDebInfo, without tests and examples),
runs every benchmark on a private Xvfb with openbox as window manager (`tools/with-xvfb.sh`)
and rewrites this file. One benchmark by hand, after that build:

    tools/with-xvfb.sh build-bench/bench/process/process_bench startup
    tools/with-xvfb.sh build-bench/bench/process/process_bench compiles
    tools/with-xvfb.sh build-bench/bench/process/process_bench costs
    tools/with-xvfb.sh build-bench/bench/process/process_bench spin
    tools/with-xvfb.sh build-bench/bench/process/process_bench soak
    tools/with-xvfb.sh build-bench/bench/process/process_bench headless
    tools/with-xvfb.sh build-bench/bench/memory/storm_bench
    tools/with-xvfb.sh build-bench/bench/imgui/overlay_bench
    build-bench/bench/texture/texture_bench
    build-bench/bench/mesh/mesh_library_bench
    tools/with-xvfb.sh build-bench/bench/mesh/mesh_draw_bench

Each binary prints, after its own output, the section it adds to this file. To look into one
start-up change by hand, `process_bench phases NAME=VALUE...` prints the demo's phase table as
it is and with those variables, side by side.
`TAVRIX_BENCH_VERBOSE=1` lets through the error output of the programs `process_bench` starts.
The benchmarks start the demo, or its form, from the demo's folder (`build-bench/app`), where
the build draws its texture `tekstura.jpg`.

## What each benchmark compares

| binary | measured | baseline | how |
| --- | --- | --- | --- |
| `process_bench startup` | `tavrix-demo`, unchanged, from `fork` to the return of its first buffer swap on a viewable window | the freeglut baseline (below), and a bare SDL2 program that opens an 870 × 500 GL window and swaps once on its first expose | 15 rounds of the three in turn (the order reversed every other round), in `LC_ALL=C.UTF-8` and in `LC_ALL=C`; medians. The phase tables come from the marks of the preloaded stamp library (below). |
| `process_bench costs` | the demo with one environment variable changed | the demo as it is, in the same rounds | 15 rounds of the pair in turn; the saving is the median of the rounds' differences. The message boxes' libraries, which the demo loads only when its first box opens, are priced on the bare SDL2 program linked with SDL2_ttf and fontconfig but never calling them, against the same program without. |
| `process_bench spin` | the demo spinning | the freeglut baseline spinning | each alone, 5 s from a second after its first frame, 3 rounds in turn; CPU time of the whole process from `/proc/PID/stat`, frames and tick intervals from the swaps the stamp library counts, `VmRSS` and `VmHWM` from `/proc/PID/status` |
| `process_bench soak` | the demo spinning for a minute | the freeglut baseline beside it | both at once, `VmRSS` read every second |
| `process_bench headless` | `batch_render` (`bench/viewform/BatchRender.cpp`: the demo's form saving 1 or 50 frames as PNG pictures, then the end) on the headless backend, `TAVRIX_BACKEND=null`, with no `DISPLAY` | the same program on SDL's offscreen driver, `SDL_VIDEODRIVER=offscreen` | fork to exit, CPU time from `wait4`, 15 rounds of the two in turn; medians and the median of the rounds' ratios; the dynamic loader's `LD_DEBUG=files` tells whether libSDL2 is loaded |
| `tick_bench` | the demo's form spinning by its 10 ms timer in the real message loop (`TavrixTesting::RunUntil`), 5 s | a bare loop in the same process drawing the same frame and sleeping with `clock_nanosleep` to 10 ms after each tick began | every swap seen by the before-swap hook; CPU time of the whole process per tick |
| `demo_frame_bench` | `TForm1::RenderFrame`; a left-drag `WM_MOUSEMOVE` sent with `Perform` (turn, frame, swap) | the same GL calls issued bare on the form's own window and context; a bare `RenderFrame` | frame by frame in turn, medians; before timing it checks that the bare calls draw the demo's pixels |
| `overlay_bench` | `RenderFrame` of a `TImGuiTavrix` with a small ImGui panel (a slider, two check boxes, a line of text), and the same form with its panel hidden; then the form idle for 5 s with its panel shown, and with a text field in use | `RenderFrame` of a `TTavrix` drawing the same scene (a lit 30 × 30 sphere, 870 × 500) | 20 blocks of 50 frames of each in turn, the order rotating; CPU time of the whole process (llvmpipe's threads included) per frame, medians; idle: CPU share and frames swapped in the real message loop |
| `texture_bench` | `LoadTexture` on a 4096 × 2048 24-bit BMP and on the same image as a JPEG | BMP: `new[]` of the 32 MiB result plus a `memcpy` of its bytes from memory (and the same into a buffer with the loader's huge-page advice); JPEG: a plain libjpeg-turbo loop to `JCS_EXT_RGBA`, 16 rows per call, into a buffer allocated as the loader's | in turn in every iteration, every buffer fresh (page faults included) and freed again; medians, minor page faults per iteration |
| `storm_bench` | storms of 600 keys (lights 0–7, A, B, M) sent with `Perform`, 10 storms | as many left-drag moves, the render state unchanged | each configuration in a fresh child process; after each storm `VmRSS`, `mallinfo2` and the resident pages by kind from `/proc/self/smaps`; storm 1 replayed from its own start state; `malloc_trim(0)`; key storms also under `GALLIUM_DRIVER=softpipe` |
| `mesh_library_bench` | `LoadMeshFile` on a torus of a million triangles and one of a thousand (`bench/mesh/MeshGen.cpp`) in each format: OBJ with its MTL, binary PLY, binary STL, glb, `.gltf` with its `.bin`; tinyobjloader's and tinygltf's own reading of the OBJ and glTF files | assimp's own import of the same file alone (`Importer::ReadFile`, LoadMeshFile's post-processing); the arrays' bytes for the peak memory | each load in a fresh child process (the program again), 5 rounds of all in turn; the time of the call in the child, the child's `ru_maxrss` through `wait4`; medians. The compile of a translation unit reading a mesh with each library, 3 rounds in turn |
| `mesh_draw_bench` | `DrawMesh` of the torus of a million triangles (from its glb) in a view form | the same `glDrawElements` calls issued bare; the same triangles in immediate mode | the three in turn, 15 rounds, each until `glFinish` returns; medians; before timing it checks that the bare calls draw DrawMesh's pixels |

### The freeglut baseline

`bench/baseline/freeglut_demo.c` is the demo written directly on freeglut, none of our code in
it: it decodes `tekstura.jpg` with libjpeg before its window opens, builds the mipmaps with
`gluBuild2DMipmaps`, opens an 870 × 500 double-buffered window with a depth buffer, sets the
demo's render state (lighting with colour tracking, ambient 0.5, the diffuse light 1 and the
spot light 4 of `app/Unit1.cpp`, blending, the fog parameters), draws the textured
`gluSphere(1, 30, 30)` turning by one degree every 10 ms (`glutTimerFunc`) and turns it by a
left drag, a flick keeping it turning. What the demo does on top of that is what the start-up
comparison prices: the SDL layer (the libraries SDL2 is linked with, its video init), a
hidden window replaced by a GL one once the pixel format is set, three frames
drawn while hidden (the setters of the background, the fog and the ambient light each draw),
and the texture decoded only once the context exists.

### Choosing the mesh readers

The mesh library reads all four formats with assimp 5.2. PLY and STL have no other reader among
Debian's packages; for OBJ and glTF the figures below compare tinyobjloader and tinygltf on the
same files. Both read faster and with less memory than assimp: on the million triangles
tinyobjloader takes about 0.75× of assimp's time and half its peak, tinygltf a fifth to two
fifths of its time and a third to three fifths of its peak, which would take some 50 ms off
`LoadMeshFile`'s 100 ms on the glTF files and some 190 ms off its 820 ms on the OBJ. assimp stays
the reader of all four all the same: it is needed for PLY and STL whatever reads the others, and
each of the two others would be one more library to build from Debian's source for Windows
(tinygltf with nlohmann-json), one more reader to feed through the platform's regular files and
keep to the four formats, one more path through the loader to test and fuzz, for a saving that a
viewer pays once per file. Fuzzing gave no reason to choose either way: it found a fault in
assimp's MTL reader and in tinyobjloader within minutes, none in tinygltf (below).

The compile of a translation unit using each library is well under a second against Debian's
libraries (tinygltf's implementation compiled in, as its guide has it, takes several seconds).

What three minutes of libFuzzer found in each (`fuzz/run-mesh.sh`, clang with ASan and UBSan
over the whole library, assimp built for it from Debian's source, seeded with assimp's test
models; fork mode, so that a finding does not end the run; the five targets at once on a loaded
machine):

| target | read from memory | executions | findings |
| --- | --- | --- | --- |
| `assimp_obj_fuzzer` | `ReadFileFromMemory`, hint `obj` | 28 thousand | none |
| `assimp_gltf_fuzzer` | `ReadFileFromMemory`, hint `gltf` | 124 thousand | 1: null `Material` dereferenced in the MTL reader (`ObjFileMtlImporter.cpp:255`, an `a` statement before any `newmtl`; the OBJ reader, tried by content, read the input as its own fallback MTL) |
| `assimp_glb_fuzzer` | `ReadFileFromMemory`, hint `glb` | 60 thousand | none |
| `tinyobj_fuzzer` | `ObjReader::ParseFromString` | 4.8 million | 17, all one: a float out of `int`'s range converted (`tiny_obj_loader.h:2669`, a `vw` statement) |
| `tinygltf_fuzzer` | `LoadASCIIFromString`, `LoadBinaryFromMemory` | 9.6 million | none |
| `mesh_fuzzer` | `LoadMeshFile` on a file of the input's bytes | 110 thousand | 23, all one: RapidJSON's iterative parser offsets a null stack pointer (`rapidjson/internal/stack.h:117`, Debian's RapidJSON under the glTF pre-scan, on any input from `{` on); with that check left out (`FUZZ_NO_SANITIZE=pointer-overflow`), none in 191 thousand |

assimp runs a few hundred inputs a second against tinygltf's and tinyobjloader's tens of
thousands (an importer with its readers and post-processing steps is made for each), so the
same minutes reach less deep into it.

### How the programs are timed from outside

`process_bench` starts each program as a child with `libtavrix_frame_stamp.so`
(`bench/stamp/FrameStamp.c`) preloaded, so that no binary carries timing code of its own. The
library wraps `SDL_Init`/`SDL_InitSubSystem`, `SDL_CreateWindow`, `SDL_GL_CreateContext`,
`SDL_ShowWindow`, `SDL_GL_SwapWindow`, `glutInit`, `glutCreateWindow`, `glutSwapBuffers`,
`jpeg_CreateDecompress`, `jpeg_destroy_decompress` and `gluBuild2DMipmaps`, and for a program
on Xlib and GLX itself (the demo on its native X11 backend, `bench/platform/BareGlxFirstFrame.c`)
`XOpenDisplay`, `XCreateWindow` (the hidden window before the pixel format, the GL window
after it), `glXChooseFBConfig` (the first GLX call: the driver loads), `glXCreateNewContext`,
the first `glXMakeContextCurrent`, `XMapWindow` and `glXSwapBuffers`, and writes a
`CLOCK_MONOTONIC` mark before and after each; only the outermost wrapped call marks, so the
Xlib and GLX calls inside `SDL_Init` or `glutCreateWindow` belong to their phase and a swap
inside `glutSwapBuffers` is counted once. SDL resolves its GLX functions through its own
`dlopen` handle, out of the library's reach: SDL's phases are marked only for a program linked
with SDL2. Its constructor's mark ("main") closes exec, the
dynamic linking and the constructors of the libraries loaded with the program. A swap counts as
shown when the X server reports its window viewable — the same question for every toolkit — so
frames drawn while the window is hidden are told apart from the first one a user sees. For a
start-up the child ends right after that swap; while it spins, the library counts swaps and
keeps a histogram of the intervals between them in a file the timing process maps. Mesa's
shader cache (`~/.cache/mesa_shader_cache`) is warm after the first start, as it is for a
user who starts a program a second time.

## Figures of this run

EOF
  echo "- Machine: $os, $cpu, $(nproc) cores, $memory; load average $load_before before the benchmarks, $load_after after."
  echo "- Software: Mesa $(version libgl1-mesa-dri) (llvmpipe), SDL $(version libsdl2-2.0-0), freeglut $(version libglut3.12), libjpeg-turbo $(version libjpeg62-turbo), assimp $(version libassimp5), tinyobjloader $(version libtinyobjloader2rc10), tinygltf $(version libtinygltf2d), Xvfb $(version xvfb) at 1280x1024x24 with openbox; a RelWithDebInfo build of $revision."
  echo "- Run: $(date -u '+%Y-%m-%d %H:%M') UTC, $minutes minutes, $build_minutes of them installing and building."
  echo
  for section in "$sections"/*.md; do
    cat "$section"
  done
  cat <<'EOF'
## Reading the figures

- **A frame.** The view form adds nothing measurable to a frame: `RenderFrame` and the bare GL
  calls draw the same pixels in the same time, and a drag step costs its frame. A frame is the
  GL work, done by llvmpipe's threads.
- **The ImGui overlay.** ImGui's own work (its frame and the draw lists) is under 1 % of the
  CPU samples of `overlay_bench` (perf): with the panel hidden a frame costs what the plain
  form's does. What the shown panel adds is llvmpipe blending its pixels (a panel of about
  370 × 130 over 870 × 500) on the CPU, about 1.14× the plain frame under this load, above
  the 1.10× aimed at; on a GPU that blending is next to free. Idle, the panel costs nothing: no
  frame is drawn while nothing happens, and a caret blinking in a text field draws two frames
  per 1.2 s.
- **Ticks.** The form's timer counts each interval from the moment its tick was handled (two
  ticks are never closer than the interval, and none is caught up), and the loop's wait on the
  X connection ends to the nanosecond: its ticks match a bare `clock_nanosleep` loop. The CPU
  time per tick is mostly llvmpipe's rendering threads, in the demo and in the baselines alike:
  a spinning sphere keeps about one core busy under software GL.
- **Start-up.** Both programs pay about the same for the GL driver (libGL, Mesa's llvmpipe and
  LLVM): in the demo inside its first GLX call (`glXChooseFBConfig`, the pixel format), in the
  baseline inside `glutInit`. The demo's extra time lies in the rows the baseline has no
  counterpart for. On X11 the demo runs on the layer's native X11 backend (Xlib and GLX) and
  links no SDL: it reaches `main` with fewer shared objects than the baseline; SDL2 with its
  some 35 libraries (ALSA, PulseAudio with libsndfile and its codecs, systemd, libgcrypt,
  Wayland, libdecor) is loaded only where its backend runs (Wayland, SDL's offscreen driver,
  `TAVRIX_BACKEND=sdl2`), and the message boxes' font libraries (Xft, fontconfig and their
  chain) only when the first box opens. Video start: one X connection, every atom in one
  request, and the X input method, which parses no Compose table (the layer gives it
  `XCOMPOSEFILE=/dev/null` while it opens) and costs about 0.2 ms. Loading the GL driver's
  libraries on a helper thread while the video starts was tried and left out: it saved about
  9 ms on SDL's path, where SDL's video start is long, but cost about 3 ms on the native one
  (the input method's open waited for the dynamic loader, which the helper held), and a
  program that ended before the helper was done crashed in LLVM's static destructors at exit
  (5 of 60 runs of a probe that opens a window without GL). Then the hidden window, and the
  three frames
  drawn while hidden. The first of them does Mesa's first-use work, which the baseline does in
  its first frame: about half of the main thread's time goes to page faults (the driver's and
  LLVM's code run for the first time, the window's buffers), the rest to llvmpipe building its
  first shader variants, with the shader cache warm (without it,
  `MESA_SHADER_CACHE_DISABLE=true`, that frame takes some 95 ms) but with LLVM still at work on
  what the cache does not hold. llvmpipe builds its shader variants for the state of the draw:
  the texture's format, filters and number of mipmap levels, and whether the sphere sends
  texture coordinates. The demo draws its hidden frames before the texture has its image, so a
  white two-level stand-in with the image's format and filters lies in the default texture
  until then, and the sphere carries its coordinates meanwhile: the hidden frames build the
  variants the first shown frame needs (the shader compiles table: one round, as the baseline's;
  before the stand-in, six modules again at the first shown frame, and "expose to the first
  shown frame" about 8 ms longer). Both halves are needed: the stand-in alone left four of the
  six, a one-level stand-in two.
  The costs table prices what environment variables alone can remove; what is left is the
  layer's own work. The demo's first shown frame has the client area that the window manager's
  frame leaves of its 870 × 500 window (868 × 475 under openbox): the native backend asks for
  the frame when it makes the window and fits it before the map, so the window is never drawn
  at another size; the baseline asks for an 870 × 500 client area.
- **Memory over key storms.** Resident memory grows once for every combination of the lights
  and the fog that is drawn for the first time, and never again for it: the growth follows the
  "new lights-and-fog mixes" column, not the keys or the frames; a storm of known mixes (storm 1
  replayed) adds nothing, and nor do drags. It stops when all 512 combinations have been drawn,
  so it is bounded by the states a program can reach. It lives in memory malloc holds in use
  (not in JIT code pages, and `malloc_trim` gives nothing back): the driver's caches, most
  likely the fixed-function vertex program that Mesa generates for each combination of lights
  and fog, with llvmpipe's compiled variant of it. softpipe, which compiles nothing, grows far
  less per storm but starts with a larger fixed footprint.
- **Meshes.** `DrawMesh` costs what its `glDrawElements` calls cost (within the goal of
  1.05×, the two a few per cent apart either way from run to run); immediate mode takes a third
  to a half longer for the same triangles. `LoadMeshFile` is still off its goal of 1.10× of
  assimp's own import on the large files: about 1.2× on OBJ, PLY and glTF, 2.2× on STL (from
  1.35×, 1.25×, 1.4× and 4.3×); on small files the two are close. What is left, by profiles of
  each load of the torus (`perf`, and clock marks about the steps): on the OBJ (assimp about
  650 ms), the pre-scan reading the 97 MiB of text to count its positions and faces, some 40 ms
  (160 before: statements told by their first bytes, corners counted in vectorized blocks), and
  the join of the 3 million corners to which assimp gives a vertex each, some 90 ms (each
  corner's vertex made, its normal normalized, hashed and looked up; the corners just found
  are tried first, the table keeps each vertex's number beside its hash). On PLY and glTF
  (assimp about 165 and 80 ms), some 35 ms of making the arrays from the scene: 12 ms numbering
  the vertices as a million faces use them (assimp keeps each face's three indices in an
  allocation of its own: a pointer followed per face), 6 ms freeing those million allocations
  (which assimp's import alone pays later, when its scene is freed), 8 ms for the positions and
  6 for the rest; and the PLY pre-scan's 9 ms walking the binary face lists to check that they
  lie within the file. On STL (assimp about 100 ms) the arrays are 80 MiB (3 million vertices
  with their normals, and the indices), written once, which alone costs more than the tenth of
  assimp's time the goal leaves (some 23 thousand page faults more than assimp's import; huge
  pages cut them to half and saved no time here); a first look at the facets' normals (some
  20 ms) finds the corners that can be equal at all (those of facets of one normal, coplanar
  neighbours, or of a facet whose corners meet), and the others skip the join (all of them
  here but the 6 % or so whose normals share a slot by chance). Why assimp sets the bound: its
  import of these three is little more than a copy of the file's arrays, and the record cannot
  take assimp's arrays in place of a copy (`aiMesh` allocates them with `new[]`, which a
  `std::vector` cannot adopt, texture coordinates as three floats and colours as four, every
  face's indices apart). Peak memory: an indexed file's arrays are made one after the other,
  each of assimp's freed once it is made ours (PLY 103 to 91 MiB against assimp's 77, glTF at
  assimp's 100); the OBJ's fit in what assimp's import freed. The post-processing asked of
  assimp is the least the loader can take: triangulation (OBJ's and PLY's polygons; nothing on
  triangles) and the scene's validation, which the loader relies on (arrays present, indices in
  range): it costs 4 to 15 ms of both loads, so leaving it out of both would raise the ratio.
EOF
} >"$doc"
echo "run-benchmarks: wrote $doc in $minutes minutes"
