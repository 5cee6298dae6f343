// One direction of a separable Gaussian blur over a small texture: 25 taps, weights from sigma (in
// texels). `texelStep` is one texel along the pass's direction.
#version 440
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;
    float sigma;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    float s = max(sigma, 0.5);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -12; i <= 12; ++i) {
        float x = float(i);
        float w = exp(-0.5 * x * x / (s * s));
        sum += texture(source, qt_TexCoord0 + texelStep * x) * w;
        total += w;
    }
    fragColor = sum / total * qt_Opacity;
}
