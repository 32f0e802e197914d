// Video picture quad: rotates and scales the quad, and finds the luma and chroma texels of the packed 4:2:0 frame.
attribute vec4 vPosition;
attribute vec2 vTexcoord;
uniform mediump mat4 Modelview;
uniform mediump vec2 vert_scale;
uniform mediump vec2 texel_unit;
varying mediump vec2 lumaCoord;
varying mediump vec2 crCoord;
varying mediump vec2 cbCoord;

void main()
{
    vec4 position = Modelview * vec4(vPosition.xyz, 1.0);
    position.xy *= vert_scale;
    gl_Position = position;
    vec2 centred = vTexcoord - 0.5;
    lumaCoord = vTexcoord * vec2(1.0, 2.0 / 3.0) - centred * texel_unit;
    crCoord = vec2(0.0, 2.0 / 3.0) + 0.5 * lumaCoord - 1.5 * centred * texel_unit;
    cbCoord = crCoord + vec2(0.5, 0.0);
}
