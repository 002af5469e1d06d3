#!/usr/bin/env bash
# Compares the skinned-model case of bench_model3d (100 models of 30 bones,
# every bone turning each frame) with the same scene in Debian's godot3, both
# drawing through Mesa's GLES2. Both sides do the same work: no light (the
# engine's strip has no normals, so it draws unlit; godot's material is
# unshaded), the same 4 x 4 grey texture, the same faces drawn with back faces
# culled, and every bone posed each frame from the elapsed time as the
# engine's one-second clip, repeated, poses it. godot3 is installed here for
# this comparison only (it is no dependency of the project); it needs an X
# display, so it runs under xvfb-run. Usage: benchmarks/godot3_skinned.sh
# [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if ! command -v godot3 >/dev/null; then
  echo "installing godot3 for the comparison"
  apt-get install -y godot3 xvfb >/dev/null
fi
project=$(mktemp -d /tmp/godot3-skinned-XXXXXX)
trap 'rm -rf "$project"' EXIT

cat >"$project/project.godot" <<'GODOT'
config_version=4
[application]
run/main_scene="res://main.tscn"
run/low_processor_mode=false
[display]
window/size/width=960
window/size/height=640
window/vsync/use_vsync=false
[rendering]
quality/driver/driver_name="GLES2"
GODOT

cat >"$project/main.tscn" <<'GODOT'
[gd_scene load_steps=2 format=2]
[ext_resource path="res://main.gd" type="Script" id=1]
[node name="Main" type="Spatial"]
script = ExtResource( 1 )
GODOT

cat >"$project/main.gd" <<'GODOT'
extends Spatial
# 100 strips over chains of 30 bones, each bone a unit above its parent and
# turned about z by a quarter turn over each second, as bench_model3d's
# repeated clip turns it.
const MODELS = 100
const BONES = 30
const FRAMES = 120
var skeletons = []
var frame = 0
var start = 0
var elapsed = 0.0

func strip():
	var st = SurfaceTool.new()
	st.begin(Mesh.PRIMITIVE_TRIANGLES)
	for row in range(BONES):
		# Clockwise seen from the camera: godot's front faces (the engine's are
		# counter-clockwise), so both draw the same faces.
		var corners = [[-0.5, row], [0.5, row + 1], [0.5, row], [-0.5, row], [-0.5, row + 1], [0.5, row + 1]]
		for c in corners:
			var bone = max(c[1] - 1, 0)
			st.add_normal(Vector3(0, 0, 1))
			st.add_uv(Vector2(c[0] + 0.5, c[1] / float(BONES)))
			st.add_bones(PoolIntArray([bone, 0, 0, 0]))
			st.add_weights(PoolRealArray([1.0, 0.0, 0.0, 0.0]))
			st.add_vertex(Vector3(c[0], c[1], 0))
	var mesh = st.commit()
	var image = Image.new()
	image.create(4, 4, false, Image.FORMAT_RGBA8)
	image.fill(Color8(200, 200, 200))
	var texture = ImageTexture.new()
	texture.create_from_image(image, Texture.FLAG_FILTER) # linear, as the engine sets its model textures
	var material = SpatialMaterial.new()
	material.flags_unshaded = true
	material.albedo_texture = texture
	mesh.surface_set_material(0, material)
	return mesh

func _ready():
	var camera = Camera.new()
	camera.projection = Camera.PROJECTION_ORTHOGONAL
	camera.size = 640
	camera.translation = Vector3(480, 320, 500)
	add_child(camera)
	var mesh = strip()
	for i in range(MODELS):
		var skeleton = Skeleton.new()
		for b in range(BONES):
			skeleton.add_bone("bone%d" % b)
			if b > 0:
				skeleton.set_bone_parent(b, b - 1)
				skeleton.set_bone_rest(b, Transform(Basis(), Vector3(0, 1, 0)))
		var model = MeshInstance.new()
		model.mesh = mesh
		skeleton.add_child(model)
		model.skeleton = NodePath("..")
		skeleton.scale = Vector3(8, 8, 8)
		skeleton.translation = Vector3(50 + (i % 10) * 90, 40 + (i / 10) * 60, 0)
		add_child(skeleton)
		skeletons.append(skeleton)

func _process(delta):
	if frame == 1:
		start = OS.get_ticks_usec()
	elapsed += delta
	var angle = fmod(elapsed, 1.0) * PI / 2.0
	for skeleton in skeletons:
		for b in range(1, BONES):
			skeleton.set_bone_pose(b, Transform(Basis(Vector3(0, 0, 1), angle), Vector3()))
	frame += 1
	if frame == FRAMES + 1:
		print("godot3 ms_per_frame=%f" % ((OS.get_ticks_usec() - start) / 1000.0 / FRAMES))
		get_tree().quit()
GODOT

echo "== godot3 (GLES2 on Mesa, under xvfb-run)"
# Its own start-up complaints (no audio device, the C locale) are not ours to show.
xvfb-run -a -s "-screen 0 1280x800x24" godot3 --path "$project" 2>&1 | grep -E "ms_per_frame" ||
  echo "godot3 printed no timing"
echo "== this engine (bench_model3d, headless Mesa GLES2)"
"$build/benchmarks/bench_model3d" --benchmark_filter=BM_SkinnedModels 2>&1 | grep -E "ms_per_frame"
