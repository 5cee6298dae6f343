// Glyphs filled with a two-colour linear gradient from startPoint to endPoint (unit coordinates of the
// text's box): the text's own colour is ignored, its coverage kept.
#version 440
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 firstColor;
    vec4 secondColor;
    vec2 startPoint;
    vec2 endPoint;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 d = endPoint - startPoint;
    float len2 = max(dot(d, d), 1e-6);
    float t = clamp(dot(qt_TexCoord0 - startPoint, d) / len2, 0.0, 1.0);
    vec4 colour = mix(firstColor, secondColor, t);
    fragColor = colour * (texture(source, qt_TexCoord0).a * qt_Opacity);
}
