<GameFile>
  <PropertyGroup Name="hud" Type="Layer" Version="3.10.0.0" />
  <Content ctype="GameProjectContent">
    <Content>
      <Animation Duration="120" Speed="1.0000">
        <Timeline ActionTag="10" Property="Position">
          <PointFrame FrameIndex="0" X="330" Y="320" />
          <PointFrame FrameIndex="60" X="630" Y="320" />
          <PointFrame FrameIndex="120" X="330" Y="320" />
        </Timeline>
        <Timeline ActionTag="11" Property="RotationSkew">
          <ScaleFrame FrameIndex="0" X="0" Y="0" />
          <ScaleFrame FrameIndex="120" X="360" Y="360" />
        </Timeline>
      </Animation>
      <ObjectData Name="hud" Tag="1" ctype="GameLayerObjectData">
        <Size X="960" Y="640" />
        <Children>
          <AbstractNodeData Name="title" Tag="2" ctype="SingleNodeObjectData">
            <Position X="480" Y="580" />
          </AbstractNodeData>
          <AbstractNodeData Name="ship" ActionTag="10" Tag="3" ctype="SpriteObjectData">
            <Position X="330" Y="320" />
            <Scale ScaleX="1.5" ScaleY="1.5" />
            <AnchorPoint ScaleX="0.5" ScaleY="0.5" />
            <CColor A="255" R="255" G="255" B="255" />
            <FileData Type="Normal" Path="res/ship.png" />
          </AbstractNodeData>
          <AbstractNodeData Name="coin" Tag="4" ZOrder="2" ctype="SpriteObjectData">
            <Position X="200" Y="480" />
            <Scale ScaleX="2" ScaleY="2" />
            <AnchorPoint ScaleX="0.5" ScaleY="0.5" />
            <CColor A="255" R="255" G="200" B="60" />
            <FileData Type="Normal" Path="res/coin.png" />
          </AbstractNodeData>
          <AbstractNodeData Name="spinner" ActionTag="11" Tag="5" ctype="SpriteObjectData">
            <Position X="760" Y="480" />
            <Scale ScaleX="6" ScaleY="6" />
            <AnchorPoint ScaleX="0.5" ScaleY="0.5" />
            <CColor A="255" R="255" G="255" B="255" />
            <FileData Type="Normal" Path="res/star.png" />
          </AbstractNodeData>
          <AbstractNodeData Name="badge" Tag="6" InnerActionSpeed="1.0000" ctype="ProjectNodeObjectData">
            <Position X="480" Y="140" />
            <Scale ScaleX="1" ScaleY="1" />
            <AnchorPoint />
            <CColor A="255" R="255" G="255" B="255" />
            <FileData Type="Normal" Path="res/studio/badge.csd" />
          </AbstractNodeData>
        </Children>
      </ObjectData>
    </Content>
  </Content>
</GameFile>
