// Video picture colours: BT.601 studio-range YUV to RGB.
uniform sampler2D sampler;
varying mediump vec2 lumaCoord;
varying mediump vec2 crCoord;
varying mediump vec2 cbCoord;

void main()
{
    lowp vec3 yuv;
    yuv.x = texture2D(sampler, lumaCoord).r - 0.0625;
    yuv.y = texture2D(sampler, cbCoord).r - 0.5;
    yuv.z = texture2D(sampler, crCoord).r - 0.5;
    gl_FragColor = vec4(1.1643 * yuv.x + 1.2802 * yuv.z,
                        1.1643 * yuv.x - 0.214821 * yuv.y - 0.380589 * yuv.z,
                        1.1643 * yuv.x + 2.127982 * yuv.y,
                        1.0);
}
