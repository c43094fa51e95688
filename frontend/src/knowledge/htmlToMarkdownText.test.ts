import { describe, expect, it } from 'vitest';
import { htmlToMarkdownText } from './htmlToMarkdownText';

describe('htmlToMarkdownText', () => {
  it.each([
    ['', ''],
    ['a\r\nb\rc', 'a\nb\nc'],
    ['<p>A&nbsp;&amp;&nbsp;B</p>', 'A & B'],
    ['&quot;x&quot; &apos;y&#39; z&#8203;w', `"x" 'y' zw`],
    ['&#54620;&#xAE00; &#x1F600;', '한글 😀'],
    ['&#99999999;', '&#99999999;'],
    // An escaped tag stays text.
    ['&amp;lt;b&amp;gt;', '&lt;b&gt;'],
    ['&lt;b&gt;굵게&lt;/b&gt;', '**굵게**'],
    ['<B>굵게</B> <strong class="x">강조</strong>', '**굵게** **강조**'],
    ['<i>기울임</i> <em>강조</em> <code>x = 1</code>', '*기울임* *강조* `x = 1`'],
    ['<br><b>x</b>', '**x**'],
    ['제목 앞<h2 id="a">규정</h2>본문', '제목 앞\n## 규정\n본문'],
    ['<ul><li>하나</li><li>둘</li></ul>', '- 하나\n- 둘'],
    ['a<br/>b<BR>c', 'a\nb\nc'],
    ['<div>a</div><section>b</section><article>c</article>', 'a\nb\nc'],
    ['<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>', '12\n3'],
    ['<span style="x">줄 끝   </span>\t\n다음', '줄 끝\n다음'],
    ['a<p></p><p></p><p></p>b', 'a\n\nb'],
    ['  <p> 앞뒤 </p>  ', '앞뒤'],
  ])('%j becomes %j', (html, markdown) => {
    expect(htmlToMarkdownText(html)).toBe(markdown);
  });
});
