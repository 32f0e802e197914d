#include "devservice/product/product_endpoints.h"

#include "devservice/core/service.h"

#include <httplib.h>

#include <string>

namespace devservice {

namespace {

std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>" +
           title +
           "</title><style>body{font-family:sans-serif;margin:0;background:#f4f4f7;color:#2b2b38}"
           "h1{font-size:19px;margin:20px 16px 8px}h2{font-size:16px;margin:18px 16px 6px}"
           "p,li{margin:8px 16px;font-size:15px;line-height:1.6}ul{padding-left:16px}"
           "a{color:#ac83ed}</style></head><body>" +
           body + "</body></html>";
}

std::string homePage()
{
    return page("Reelix", "<h1>Reelix</h1>"
                          "<p>把手机里的照片，变成有音乐的短视频。</p>"
                          "<h2>怎么用</h2>"
                          "<ul><li>挑选 5 张以上的照片，来自相册或云端。</li>"
                          "<li>选一个主题和一段音乐，点“制作”。</li>"
                          "<li>制作完成后发布，让更多人看到你的作品。</li></ul>"
                          "<p><a href=\"/duty/eula\">用户协议</a> · <a href=\"/duty/right\">版权声明</a></p>");
}

std::string eulaPage()
{
    return page("用户协议", "<h1>用户协议</h1>"
                            "<p>欢迎使用 Reelix。使用本应用即表示你同意以下条款。</p>"
                            "<h2>一、服务内容</h2>"
                            "<p>Reelix 帮助你用自己的照片制作短视频，并在应用内浏览、分享他人发布的视频。</p>"
                            "<h2>二、账号</h2>"
                            "<p>你应妥善保管账号和密码，并对账号下的一切行为负责。</p>"
                            "<h2>三、内容规范</h2>"
                            "<p>你上传和发布的内容须为你本人拥有或有权使用的内容，不得违反法律法规或侵犯他人权益。"
                            "违规内容可能被删除，相关账号可能被限制使用。</p>"
                            "<h2>四、隐私</h2>"
                            "<p>我们仅为提供服务而处理你选择上传的照片和必要的账号信息，不会将其出售给第三方。</p>"
                            "<h2>五、条款变更</h2>"
                            "<p>条款如有变更，将在本页面公布；继续使用即视为接受变更后的条款。</p>");
}

std::string rightPage()
{
    return page("版权声明", "<h1>版权声明</h1>"
                            "<p>Reelix 应用及其界面、图标、主题和音乐素材的著作权归其权利人所有。</p>"
                            "<p>用户制作的视频中使用的照片，其权利归照片的权利人所有。</p>"
                            "<p>如你认为应用内的内容侵犯了你的合法权益，请通过“设置 → 意见反馈”联系我们，"
                            "并提供权属证明，我们将在核实后及时处理。</p>");
}

void serve(Service& service, const std::string& path, std::string (*make)())
{
    service.router().add(ServiceGroup::Product, "GET", path,
                         [make](const httplib::Request&, httplib::Response& response) {
                             response.set_content(make(), "text/html; charset=utf-8");
                         });
}

} // namespace

void installProductEndpoints(Service& service)
{
    serve(service, "/", &homePage);
    serve(service, "/duty/eula", &eulaPage);
    serve(service, "/duty/right", &rightPage);
}

} // namespace devservice
