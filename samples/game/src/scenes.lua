-- The sample's extra screens, one entry each: `name` is the file
-- src/scenes/<name>.lua, which returns function(back) building the screen's
-- scene (calling back() returns to the start screen); `title` is its button.
return {
  { name = "widgets", title = "Widgets" },
  { name = "buttons", title = "Buttons" },
  { name = "controls", title = "Controls" },
  { name = "model3d", title = "3D model" },
  { name = "particles3d", title = "3D particles" },
  { name = "modules", title = "Game modules" },
  { name = "skeleton", title = "Skeleton" },
  { name = "armature", title = "Armature" },
  { name = "physics", title = "Physics" },
  { name = "navigation", title = "Navigation" },
  { name = "text", title = "Text" },
  { name = "richtext", title = "Rich text" },
  { name = "studioscene", title = "Studio scene" },
  { name = "widgetlayout", title = "Widget layout" },
  { name = "builder", title = "Builder layout" },
  { name = "studio", title = "Studio layout" },
}
