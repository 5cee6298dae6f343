// The frosted pane: the blurred backdrop (a texture of the pane's rectangle plus a margin on every side),
// laid over the window's colour where the backdrop has none, with more saturation, the style's tint on
// top, cut to the pane's rounded rectangle.
#version 440
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    vec4 region;     // xy: where the pane starts in the blurred texture, zw: its extent (texture units)
    vec4 base;       // the window's colour (premultiplied)
    vec4 tint;       // the style's tint (premultiplied)
    float saturation;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 c = texture(source, region.xy + qt_TexCoord0 * region.zw);
    c = c + base * (1.0 - c.a);
    float grey = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    c.rgb = clamp(mix(vec3(grey), c.rgb, saturation), 0.0, 1.0);
    c = tint + c * (1.0 - tint.a);
    vec2 p = qt_TexCoord0 * size;
    vec2 halfSize = size * 0.5;
    float r = min(radius, min(halfSize.x, halfSize.y));
    vec2 q = abs(p - halfSize) - (halfSize - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = c * (clamp(0.5 - d, 0.0, 1.0) * qt_Opacity);
}
