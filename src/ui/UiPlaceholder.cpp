// The UI layer's sources live beside this file.
namespace ui {
int uiLayerVersion() { return 1; }
} // namespace ui
